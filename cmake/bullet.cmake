# Bullet, the physics every roll is stepped with. Defines quorvel_bullet, the
# Bullet the programs link, and on Linux quorvel_system_bullet, the system's
# shared one; QUORVEL_BUILT_BULLET tells which the programs have.
#
# By default the programs link Bullet built here from the source of the
# Debian package the system's comes from, which the set-up scripts fetch
# (scripts/fetch_sources.sh) and name in QUORVEL_BULLET_SOURCE: its three
# libraries only, static, with -O3, link-time optimisation and no profiler
# hooks, for the baseline target and without contracting into FMA, so that
# every roll steps as the system's Bullet steps it, only faster. The source
# is copied into the build and the patches in cmake/bullet_patches/ are
# applied to the copy: each skips work whose result no roll reads, and none
# changes a roll's arithmetic. Without that source the system's shared
# Bullet is used, with a line that says so; the Windows build has no other
# Bullet and needs it.
#
# With GCC on Linux the built Bullet is also optimised with a profile of the
# program's own rolls (QUORVEL_BULLET_PGO): see quorvel_bullet_profile below.

option(QUORVEL_SYSTEM_BULLET "Link the system's shared Bullet instead of one built here" OFF)
option(QUORVEL_BULLET_PGO "Optimise the built Bullet with a profile of rolls made while building" ON)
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

if(NOT QUORVEL_BUILT_BULLET)
  add_library(quorvel_bullet ALIAS quorvel_system_bullet)
  return()
endif()

file(GLOB bullet_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/bullet_patches/*.patch")
list(SORT bullet_patches)

# The patched copy, beside the source in the user's cache and named after
# the source and the patches, so that every checkout and build folder shares
# it and compiles it under one absolute path (which ccache then leaves as it
# is: the profile below is keyed on the paths a compile sees).
set(bullet_copy_key "${QUORVEL_BULLET_SOURCE}")
foreach(patch IN LISTS bullet_patches)
  file(SHA256 "${patch}" patch_hash)
  string(APPEND bullet_copy_key " ${patch_hash}")
endforeach()
string(SHA256 bullet_copy_hash "${bullet_copy_key}")
string(SUBSTRING "${bullet_copy_hash}" 0 12 bullet_copy_hash)
set(bullet_copy "${QUORVEL_BULLET_SOURCE}-patched-${bullet_copy_hash}")
if(NOT EXISTS "${bullet_copy}/src/btBulletDynamicsAll.cpp")
  # Made aside and renamed into place, so that a build running beside this
  # one never sees half a copy.
  string(RANDOM LENGTH 8 making)
  set(making "${bullet_copy}.making-${making}")
  file(COPY "${QUORVEL_BULLET_SOURCE}/src/LinearMath" "${QUORVEL_BULLET_SOURCE}/src/BulletCollision"
            "${QUORVEL_BULLET_SOURCE}/src/BulletDynamics" DESTINATION "${making}/src")
  file(GLOB bullet_top_files "${QUORVEL_BULLET_SOURCE}/src/bt*")
  file(COPY ${bullet_top_files} DESTINATION "${making}/src")
  find_program(PATCH_PROGRAM patch REQUIRED)
  foreach(patch IN LISTS bullet_patches)
    execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --batch --forward --quiet -i "${patch}"
                    WORKING_DIRECTORY "${making}" RESULT_VARIABLE patched)
    if(NOT patched EQUAL 0)
      file(REMOVE_RECURSE "${making}")
      message(FATAL_ERROR "${patch} does not apply to Bullet's source in ${QUORVEL_BULLET_SOURCE}")
    endif()
  endforeach()
  # A build beside this one may have put its copy there first.
  file(RENAME "${making}" "${bullet_copy}" RESULT lost_the_race)
  file(REMOVE_RECURSE "${making}")
endif()
# A changed patch, or a copy cleared from the cache, configures afresh.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${bullet_patches} "${bullet_copy}/src/btBulletDynamicsAll.cpp")
message(STATUS "Bullet built from ${QUORVEL_BULLET_SOURCE}, patched in ${bullet_copy}")

# Bullet's three libraries as NAME_LinearMath and so on, from the patched
# copy's unity sources, linked in order through the interface library NAME.
function(quorvel_bullet_libraries name)
  add_library(${name} INTERFACE)
  # In link order: each library uses the ones after it.
  foreach(component BulletDynamics BulletCollision LinearMath)
    add_library(${name}_${component} STATIC "${bullet_copy}/src/bt${component}All.cpp")
    target_include_directories(${name}_${component} SYSTEM PUBLIC "${bullet_copy}/src")
    target_compile_definitions(${name}_${component} PUBLIC BT_NO_PROFILE)
    target_compile_options(${name}_${component} PRIVATE -O3 -ffp-contract=off)
    set_target_properties(${name}_${component} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    target_link_libraries(${name} INTERFACE ${name}_${component})
  endforeach()
  target_link_libraries(${name} INTERFACE Threads::Threads)
endfunction()

quorvel_bullet_libraries(quorvel_bullet)

set(QUORVEL_PROFILED_BULLET OFF)
if(QUORVEL_BULLET_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(no_profile_reason "the compiler is ${CMAKE_CXX_COMPILER_ID}, not GCC")
  elseif(CMAKE_CROSSCOMPILING)
    set(no_profile_reason "this build's programs cannot run here to make it")
  elseif(QUORVEL_SANITIZE)
    set(no_profile_reason "the sanitizers are on")
  else()
    set(QUORVEL_PROFILED_BULLET ON)
  endif()
endif()
if(NOT QUORVEL_PROFILED_BULLET)
  # Bullet's own warnings are not ours to mend.
  foreach(component BulletDynamics BulletCollision LinearMath)
    target_compile_options(quorvel_bullet_${component} PRIVATE -w)
  endforeach()
  if(QUORVEL_BULLET_PGO)
    message(NOTICE "Bullet is built without a profile of the rolls: ${no_profile_reason}")
  endif()
  return()
endif()

# Profile-guided optimisation. Bullet is built a second time, instrumented,
# as quorvel_bullet_training (cmake/bullet_training, a folder of its own so
# that only the real libraries wait for the profile);
# quorvel_bullet_profile(TRAINER) has the program TRAINER, linked with it,
# roll while building, and the real libraries are compiled with its counts.
# Both compiles of a library give its counts one name (-dumpdir, -dumpbase),
# which is also what the counts of functions local to a file are keyed on.
# The real compiles fail if the profile is missing or does not match the
# code (-Werror=missing-profile; a mismatch is an error by default), so a
# build never goes on without it unnoticed.
set(bullet_profile "${CMAKE_BINARY_DIR}/bullet-profile")
function(quorvel_bullet_count_names name)
  foreach(component BulletDynamics BulletCollision LinearMath)
    target_compile_options(${name}_${component} PRIVATE
                           -dumpdir "${bullet_profile}/" -dumpbase bt${component}All.cpp)
  endforeach()
endfunction()
add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/bullet_training" "${CMAKE_BINARY_DIR}/bullet-training")
quorvel_bullet_count_names(quorvel_bullet)
message(STATUS "Bullet is optimised with a profile of rolls made while building")

function(quorvel_bullet_profile trainer)
  set(counts "")
  foreach(component LinearMath BulletCollision BulletDynamics)
    list(APPEND counts "${bullet_profile}/bt${component}All.cpp.gcda")
  endforeach()
  add_custom_command(
    OUTPUT "${bullet_profile}/rolled"
    BYPRODUCTS ${counts}
    COMMAND "${CMAKE_COMMAND}" "-DTRAINER=$<TARGET_FILE:${trainer}>" "-DPROFILE=${bullet_profile}"
            -P "${CMAKE_SOURCE_DIR}/cmake/bullet_profile.cmake"
    DEPENDS ${trainer} "${CMAKE_SOURCE_DIR}/cmake/bullet_profile.cmake"
    COMMENT "Profiling Bullet: the program's rolls at four positions"
    VERBATIM)
  add_custom_target(quorvel_bullet_profile DEPENDS "${bullet_profile}/rolled")
  foreach(component BulletDynamics BulletCollision LinearMath)
    add_dependencies(quorvel_bullet_${component} quorvel_bullet_profile)
    set_source_files_properties("${bullet_copy}/src/bt${component}All.cpp" PROPERTIES
                                OBJECT_DEPENDS "${bullet_profile}/bt${component}All.cpp.gcda")
    target_compile_options(quorvel_bullet_${component} PRIVATE
                           -fprofile-use -fprofile-partial-training -Werror=missing-profile)
  endforeach()
endfunction()
