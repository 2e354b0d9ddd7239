# Regenerates the resources and fails when they differ from the committed file.
execute_process(COMMAND ${GENERATOR} ${FRESH} RESULT_VARIABLE Rc)
if(NOT Rc EQUAL 0)
  message(FATAL_ERROR "make-resources failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH} RESULT_VARIABLE Differ)
if(NOT Differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what make-resources writes; run it and commit the result")
endif()
