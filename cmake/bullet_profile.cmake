# Makes the profile that the built Bullet is optimised with, while building
# (run by cmake/bullet.cmake's quorvel_bullet_profile, with cmake -P):
#   TRAINER  the twin of quorvel-bullet-check on the instrumented Bullet;
#   PROFILE  the folder the real compiles read the counts from, one file
#            for each library.
#
# The workload: 200 rolls at each of four positions spread over the die,
# none of them the centre that the benchmark measures, so that the figure
# is not tuned to the very rolls it times.
#
# The rolls write their counts into PROFILE/counts (GCOV_PREFIX moves them
# there), and a file replaces the one the compiles read only when it
# differs: rolls that count the same as last time make Bullet compile
# again for nothing.
set(counts "${PROFILE}/counts")
file(REMOVE_RECURSE "${counts}")
string(REGEX MATCHALL "[^/]+" components "${PROFILE}")
list(LENGTH components depth)
set(ENV{GCOV_PREFIX} "${counts}")
set(ENV{GCOV_PREFIX_STRIP} "${depth}")
# Without address randomisation where it can be turned off: a few counts
# record the bits of pointers (for alignment), which would otherwise differ
# from run to run.
find_program(SETARCH setarch)
set(fixed_addresses "")
if(SETARCH)
  set(fixed_addresses "${SETARCH}" "${CMAKE_HOST_SYSTEM_PROCESSOR}" -R)
  execute_process(COMMAND ${fixed_addresses} true RESULT_VARIABLE refused
                  OUTPUT_QUIET ERROR_QUIET)
  if(refused)
    set(fixed_addresses "")
  endif()
endif()
execute_process(COMMAND ${fixed_addresses} "${TRAINER}" faces 7 200 9,0,0 0,-9,0 -4.5,4.5,4.5 3,-6,-9
                OUTPUT_QUIET RESULT_VARIABLE rolled)
if(NOT rolled EQUAL 0)
  message(FATAL_ERROR "The rolls that profile Bullet failed (${TRAINER}: ${rolled})")
endif()
foreach(component LinearMath BulletCollision BulletDynamics)
  set(file "bt${component}All.cpp.gcda")
  if(NOT EXISTS "${counts}/${file}")
    message(FATAL_ERROR "The rolls that profile Bullet left no counts for ${component} in ${counts}")
  endif()
  file(COPY_FILE "${counts}/${file}" "${PROFILE}/${file}" ONLY_IF_DIFFERENT)
endforeach()
file(TOUCH "${PROFILE}/rolled")
