# cmake -DSCDOC=... -DEXE=program -DIN=page.scd -DOUT=page.1 -P run_scdoc.cmake: one man page,
# written whole or not at all. The line @OPTIONS@ of the source is replaced with the program's
# own option table (`EXE --print-options=scdoc`), so the page lists exactly what the program
# takes; the page so made is kept beside it as OUT.scd.
execute_process(COMMAND ${EXE} --print-options=scdoc OUTPUT_VARIABLE options RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR options STREQUAL "")
  message(FATAL_ERROR "${EXE} --print-options=scdoc failed (${status})")
endif()
file(READ ${IN} page)
string(FIND "${page}" "\n@OPTIONS@\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} has no @OPTIONS@ line for the option table")
endif()
string(REPLACE "\n@OPTIONS@\n" "\n${options}" page "${page}")
file(WRITE ${OUT}.scd.tmp "${page}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUT}.scd.tmp OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.tmp ${OUT}.scd.tmp)
  message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
file(RENAME ${OUT}.scd.tmp ${OUT}.scd)
file(RENAME ${OUT}.tmp ${OUT})
