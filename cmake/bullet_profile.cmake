# Makes the profile that the built Bullet is optimised with, while building
# (run by cmake/bullet.cmake's quorvel_bullet_profile, with cmake -P):
#   TRAINER  the twin of quorvel-bullet-check on the instrumented Bullet;
#   PROFILE  the folder its counts go to, one file for each library.
#
# The workload: 200 rolls at each of four positions spread over the die,
# none of them the centre that the benchmark measures, so that the figure
# is not tuned to the very rolls it times.
file(GLOB old_counts "${PROFILE}/*.gcda")
file(REMOVE ${old_counts} "${PROFILE}/made")
execute_process(COMMAND "${TRAINER}" faces 7 200 9,0,0 0,-9,0 -4.5,4.5,4.5 3,-6,-9
                OUTPUT_QUIET RESULT_VARIABLE rolled)
if(NOT rolled EQUAL 0)
  message(FATAL_ERROR "The rolls that profile Bullet failed (${TRAINER}: ${rolled})")
endif()
foreach(component LinearMath BulletCollision BulletDynamics)
  if(NOT EXISTS "${PROFILE}/bt${component}All.cpp.gcda")
    message(FATAL_ERROR "The rolls that profile Bullet left no counts for ${component} in ${PROFILE}")
  endif()
endforeach()
file(TOUCH "${PROFILE}/made")
