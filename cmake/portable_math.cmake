# The math functions that a roll reaches, from one portable implementation.
#
# A roll calls sinf and cosf thousands of times (Bullet's integration),
# powf (its damping) and a few atan2f, asinf and sincosf (the face reading).
# The C libraries do not agree on their last bits: glibc picks a version by
# processor, MinGW's runtime has versions of its own. One bit is enough to
# send a die to another face some rolls later, so no program takes them from
# the C library: every program links musl's versions of them, compiled here
# from the source of Debian's package with the same flags on every platform,
# behind the names routed in src/physics/math/routed.c.
#
# Defines quorvel_portable_math, an INTERFACE library whose objects go on the
# link line of every program that links it, directly or not, so that they
# also stand in for the C library's functions in a shared Bullet.

set(QUORVEL_MUSL_SOURCE_PACKAGE "src:musl=1.2.3-1")
# Named in the identity of the roll engine that checkpoints carry.
set(QUORVEL_MATH_SOURCE "musl-1.2.3-1")
# Every file of musl's source that the build reads, with its SHA-256: a
# different source would give different bits, so it is refused.
set(musl_files
  src/math/sinf.c             2583af55446f07da3225186c368a7aae5a0a0a0edab268967f4122b92e222b87
  src/math/cosf.c             33cf828e8e733da2b72c723b9ff20057b9a4f10df72a3923dadcb626c23d222c
  src/math/sincosf.c          0196bf2ccfa370be120b917f2379bb533950ea50818d329aeee076081690c95d
  src/math/asinf.c            6bc9b2392b81efa4c6a80c8602a2c0898d3b5c77444f6d3266ac71c18df222c5
  src/math/acosf.c            b20b3dcb58ce7cc55963945f8cb83efbf064b29d2da3011f2cec5d08459f2aa7
  src/math/atanf.c            e0533d7b72aabce311a758a1f94fd15e5d4067be73b716cb1f425df5bc9039d6
  src/math/atan2f.c           31a61a0a4c7b00db625b708525f24673a83df868a3e363042c9cc9dcf0aaeec8
  src/math/powf.c             74069b3a380cf954361e0243b38de2094ae680e2ecfb3e50af61ab576f13babf
  src/math/powf_data.c        136f491b0f904842b926784134d0adba7a9103d2ce8a226276dd6e9260457398
  src/math/exp2f_data.c       3da38c471cc5eb8dc1c2e283c6c00a36b1d353ba5c8ca1e82d95180948e26bd5
  src/math/__sindf.c          de7026bcd159b7d06a8cbcc162df722014f3b1a3cc4183116b6b7829eef1d118
  src/math/__cosdf.c          0ba872cc7e26b93bb9784d19fee84b263e1fa3543a76ec3c0893aea47453a2a7
  src/math/__rem_pio2f.c      b73a0219ba4a34e39ed904b5008126ff1b12dfa1a4a380941363c8db5088d756
  src/math/__rem_pio2_large.c b97f19fb5951c83a0c10506fab35646caefde13bd03100ad2af55ef00af0b9fb
  src/math/__math_oflowf.c    69414934bb798f5261e2d80f4b878e2bbe4dfa6025adbd06586195ba5554b04a
  src/math/__math_uflowf.c    2371ed08fc95e48833a67122b5ef538ce7fc87f40fc7a4df451d71e1787d1d42
  src/math/__math_xflowf.c    38da031cfed0ba90e68a14dfbc57404ebcb827c9ac34648161c7d11cb212c9ba
  src/math/__math_invalidf.c  d2af8360271109d77dfab3c538eb158e34633454707dea4efa9f2f1e7e2bd0c7
  src/math/powf_data.h        5d632276e5f21cdcd47f35c53cf792640ad347aabce1e1bd5774fad5371fc8d8
  src/math/exp2f_data.h       fb52b690bef63df2e8996f2d2b3fd77f9ea08795863e73afdc882df04460e850
  src/internal/libm.h         d5a11757541471030d8f4bf7a39a29de35732ecbb291b2f45bf03296be4f25a2
  arch/generic/fp_arch.h      e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855)
# The same flags everywhere: plain IEEE single and double arithmetic (SSE2
# on x86-64), nothing fused.
set(QUORVEL_MATH_FLAGS -O2 -std=gnu99 -ffp-contract=off -fno-math-errno -fno-fast-math
    -Werror=implicit-function-declaration)

# The source is fetched by the set-up scripts (scripts/fetch_sources.sh) and
# named in QUORVEL_MATH_SOURCE_DIR.
set(QUORVEL_MATH_SOURCE_DIR "" CACHE PATH
    "musl's unpacked Debian source (${QUORVEL_MUSL_SOURCE_PACKAGE}), as scripts/fetch_sources.sh fetches it")
set(musl_source "${QUORVEL_MATH_SOURCE_DIR}")
if(NOT EXISTS "${musl_source}/src/math/sinf.c")
  message(FATAL_ERROR "musl's math functions, which every roll uses, need their source: run "
                      "scripts/setup.sh, or give -DQUORVEL_MATH_SOURCE_DIR=DIR with the folder "
                      "that scripts/fetch_sources.sh prints (now '${musl_source}')")
endif()
message(STATUS "Math functions from ${musl_source}")

set(musl_sources "")
while(musl_files)
  list(POP_FRONT musl_files file expected)
  file(SHA256 "${musl_source}/${file}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${musl_source}/${file} is not the file this build was made for "
                        "(SHA-256 ${actual}, expected ${expected})")
  endif()
  if(file MATCHES "\\.c$")
    list(APPEND musl_sources "${musl_source}/${file}")
  endif()
endwhile()

add_library(quorvel_portable_math_objects OBJECT src/physics/math/routed.c ${musl_sources})
if(WIN32)
  target_sources(quorvel_portable_math_objects PRIVATE src/physics/math/mingw_sincos.c)
  set_source_files_properties(src/physics/math/mingw_sincos.c PROPERTIES COMPILE_OPTIONS -fno-builtin)
endif()
set_source_files_properties(${musl_sources} PROPERTIES
  COMPILE_OPTIONS "-include;${PROJECT_SOURCE_DIR}/src/physics/math/musl_names.h")
target_compile_options(quorvel_portable_math_objects PRIVATE ${QUORVEL_MATH_FLAGS}
  # musl's own headers for its quoted includes only; the platform's headers
  # for the rest, with the two that MinGW lacks supplied after them.
  "-iquote${musl_source}/src/internal" "-iquote${musl_source}/arch/generic"
  "-idirafter${PROJECT_SOURCE_DIR}/src/physics/math/missing")
set_target_properties(quorvel_portable_math_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(quorvel_portable_math INTERFACE)
# The object library itself for the build order; its objects by path, so
# that they reach every program down the chain, not just direct linkers.
target_link_libraries(quorvel_portable_math INTERFACE quorvel_portable_math_objects
                      $<TARGET_OBJECTS:quorvel_portable_math_objects>)
