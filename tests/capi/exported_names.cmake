# Fails unless the shared library exports exactly the names of the C interface.
# cmake -DNM=<nm> -DLIBRARY=<libhalve13b.so> -P exported_names.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE Out RESULT_VARIABLE Rc)
if(NOT Rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" Lines "${Out}")
set(Names)
foreach(Line ${Lines})
  string(STRIP "${Line}" Name)
  list(APPEND Names ${Name})
endforeach()
list(SORT Names)
set(Expected E13B_Done E13B_FreeImage E13B_ImportImage E13B_Init E13B_InitEx E13B_LoadImage
    E13B_Read E13B_ResultLineChars E13B_ResultLineConfidences E13B_ResultLineLength
    E13B_ResultLineRects E13B_ResultLinesCount E13B_SetParameter
    GlobalAlloc GlobalFree GlobalLock GlobalReAlloc GlobalSize GlobalUnlock)
list(SORT Expected)
if(NOT "${Names}" STREQUAL "${Expected}")
  message(FATAL_ERROR "exported names differ:\n  got      ${Names}\n  expected ${Expected}")
endif()
