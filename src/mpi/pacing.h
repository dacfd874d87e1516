// How often the processes of a quorvel-batch-mpi job talk: the rules that
// the scale model (tools/scale_model/) predicts a job's time by.
#pragma once

#include <algorithm>

// A process asks process 0 for more chunks when fewer than this many rolls
// a rolling thread are queued: enough to keep its threads busy while the
// answer travels.
constexpr long long rollsQueuedPerThread = 16;

// A run whose checkpoint counts no faces (it has no --faces or no
// --checkpoint).
constexpr double noFacesCheckpointed = 0.0;

// Seconds between a process's reports of its complete chunks to process 0:
// often enough for the checkpoint and the progress shown, seldom enough
// that process 0 handles at most about ten thousand reports a second
// however large the job, and, when checkpoints count faces (every
// `facesCheckpointedEvery` seconds; a report then needs them durable), that
// each process syncs its writes only every few seconds.
inline double reportGapSeconds(int processes, double facesCheckpointedEvery)
{
    const double forJobSize = 100e-6 * processes;
    if (facesCheckpointedEvery == noFacesCheckpointed)
        return std::max(forJobSize, 1.0);
    return std::max(forJobSize, std::min(5.0, facesCheckpointedEvery / 2));
}
