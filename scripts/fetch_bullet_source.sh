#!/usr/bin/env bash
# Bullet's source, as the build uses it: see fetch_source.sh.
# Usage: scripts/fetch_bullet_source.sh [CACHE]
exec "$(dirname "$0")/fetch_source.sh" libbullet-dev src/btBulletDynamicsAll.cpp "$@"
