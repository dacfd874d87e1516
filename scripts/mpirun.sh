#!/usr/bin/env bash
# Starts an MPI job on this machine, e.g.
#   scripts/mpirun.sh -np 2 build/quorvel-batch-mpi --rolls 2000 --position 9,0,0
# Any number of processes, even more than the cores; no binding, since each
# process rolls on threads of its own; and the settings Open MPI needs to
# run as root and inside containers, which often forbid the cross-memory
# attach its shared-memory transport uses by default.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
export OMPI_MCA_btl_vader_single_copy_mechanism="${OMPI_MCA_btl_vader_single_copy_mechanism:-none}"
exec mpirun --oversubscribe --bind-to none "$@"
