# Bullet, the physics every roll is stepped with. Defines quorvel_bullet, the
# Bullet the programs link, and on Linux quorvel_system_bullet, the system's
# shared one; QUORVEL_BUILT_BULLET tells which the programs have.
#
# By default the programs link Bullet built here from the source of the
# Debian package the system's comes from, which the set-up scripts fetch
# (scripts/fetch_sources.sh) and name in QUORVEL_BULLET_SOURCE: its three
# libraries only, static, with -O3, link-time optimisation and no profiler
# hooks, for the baseline target and without contracting into FMA, so that
# every roll steps as the system's Bullet steps it, only faster. Without
# that source the system's shared Bullet is used, with a line that says so;
# the Windows build has no other Bullet and needs it.

option(QUORVEL_SYSTEM_BULLET "Link the system's shared Bullet instead of one built here" OFF)
set(QUORVEL_BULLET_SOURCE "" CACHE PATH
    "Bullet's unpacked Debian source, as scripts/fetch_sources.sh fetches it")

if(NOT WIN32)
  # The system's shared libraries, always: a build of Bullet of our own is
  # checked against them. Bullet's CMake package gives paths below its root.
  find_package(Bullet CONFIG REQUIRED)
  add_library(quorvel_system_bullet INTERFACE)
  target_include_directories(quorvel_system_bullet SYSTEM INTERFACE
                             "${BULLET_ROOT_DIR}/${BULLET_INCLUDE_DIR}")
  foreach(component BulletDynamics BulletCollision LinearMath)
    find_library(BULLET_${component} ${component} REQUIRED
                 PATHS "${BULLET_ROOT_DIR}/${BULLET_LIBRARY_DIRS}" NO_DEFAULT_PATH)
    target_link_libraries(quorvel_system_bullet INTERFACE ${BULLET_${component}})
  endforeach()
endif()

set(QUORVEL_BUILT_BULLET OFF)
if(WIN32 OR NOT QUORVEL_SYSTEM_BULLET)
  if(EXISTS "${QUORVEL_BULLET_SOURCE}/src/btBulletDynamicsAll.cpp")
    set(QUORVEL_BUILT_BULLET ON)
  elseif(WIN32)
    message(FATAL_ERROR "The Windows build needs Bullet's source: give -DQUORVEL_BULLET_SOURCE=DIR "
                        "(scripts/windows_build.sh fetches it)")
  elseif(QUORVEL_BULLET_SOURCE)
    message(NOTICE "QUORVEL_BULLET_SOURCE '${QUORVEL_BULLET_SOURCE}' holds no Bullet source, so "
                   "the system's shared Bullet is used")
  else()
    message(NOTICE "Bullet's source was not given (-DQUORVEL_BULLET_SOURCE=DIR, fetched by "
                   "scripts/fetch_sources.sh), so the system's shared Bullet is used")
  endif()
endif()

if(QUORVEL_BUILT_BULLET)
  message(STATUS "Bullet built from ${QUORVEL_BULLET_SOURCE}")
  add_library(quorvel_bullet INTERFACE)
  # In link order: each library uses the ones after it.
  foreach(component BulletDynamics BulletCollision LinearMath)
    add_library(quorvel_bullet_${component} STATIC
                "${QUORVEL_BULLET_SOURCE}/src/bt${component}All.cpp")
    target_include_directories(quorvel_bullet_${component} SYSTEM PUBLIC
                               "${QUORVEL_BULLET_SOURCE}/src")
    target_compile_definitions(quorvel_bullet_${component} PUBLIC BT_NO_PROFILE)
    target_compile_options(quorvel_bullet_${component} PRIVATE -O3 -ffp-contract=off -w)
    set_target_properties(quorvel_bullet_${component} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    target_link_libraries(quorvel_bullet INTERFACE quorvel_bullet_${component})
  endforeach()
  target_link_libraries(quorvel_bullet INTERFACE Threads::Threads)
else()
  add_library(quorvel_bullet ALIAS quorvel_system_bullet)
endif()
