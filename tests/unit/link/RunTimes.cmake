# Runs a program TIMES times (through EMULATOR, if any); each run must end with exit code 0
# and print EXPECT.
foreach(i RANGE 1 ${TIMES})
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT code STREQUAL "0" OR NOT out MATCHES "${EXPECT}")
    message(FATAL_ERROR "run ${i} of ${TIMES}: exit ${code}\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${TIMES} runs, each ended cleanly")
