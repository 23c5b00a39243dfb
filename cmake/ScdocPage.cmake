# cmake -DSCDOC=... -DSOURCE=page.scd -DOUTPUT=page -P ScdocPage.cmake
# Runs scdoc with the source on its input and the page on its output.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
