# Runs rovac on a copy of the example program, with the table found in the
# current directory, and checks the listing and the code file.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLES}/ROVA.TAB" "${EXAMPLES}/DEMO.ROV" DESTINATION "${WORK}")
execute_process(COMMAND "${ROVAC}" DEMO.ROV
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rovac exited with ${rc}: ${err}")
endif()
foreach(row
    "springe             ; zu WEITER          0009   0000\n"
    "weiter                                   0010     00:10\n"
    "  zeige 0           ; alle Lampen aus    0020   2300140B\n"
    "  ende                                   0024   76\n")
  string(FIND "${out}" "${row}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "listing lacks the row '${row}':\n${out}")
  endif()
endforeach()
file(READ "${WORK}/DEMO.BIN" bytes HEX)
set(expected "040900000000000000041\
05a0131146023084a212301140b1c5c217b0420041623\
00140b76")
if(NOT bytes STREQUAL expected)
  message(FATAL_ERROR "DEMO.BIN is ${bytes}, expected ${expected}")
endif()
file(REMOVE_RECURSE "${WORK}")
