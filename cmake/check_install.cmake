# Installs the build into a fresh PREFIX, checks that exactly PREFIX/bin/PROGRAM arrived, and runs
# it on the shipped example.
# cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM=... -DEXAMPLE=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT installed STREQUAL "bin/${PROGRAM}")
  message(FATAL_ERROR "expected only bin/${PROGRAM} under the prefix, got: ${installed}")
endif()
execute_process(COMMAND "${PREFIX}/bin/${PROGRAM}" html INPUT_FILE "${EXAMPLE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(FIND "${output}" "<ruby>" ruby)
if(NOT status EQUAL 0 OR ruby EQUAL -1)
  message(FATAL_ERROR "the installed program failed on the example (${status}):\n${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
