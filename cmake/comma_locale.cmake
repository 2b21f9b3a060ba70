# cmake -DLOCALEDEF=PROGRAM -DFOLDER=DIR [-DORDER=big|little] -P
# comma_locale.cmake: makes in DIR, with the C library's localedef, the
# locale de_DE.UTF-8, whose decimal point is a comma, for the test that
# shows the number reader unmoved by the C library's locale (the tests run
# with LOCPATH naming DIR).  ORDER is the byte order of the programs that
# load it.
set(order)
if(ORDER)
  set(order --${ORDER}-endian)
endif()
# Made aside and moved in whole, so that a test never finds half of it.
file(REMOVE_RECURSE "${FOLDER}/made" "${FOLDER}/de_DE.UTF-8")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND ${LOCALEDEF} ${order} -i de_DE -f UTF-8 "${FOLDER}/made"
  RESULT_VARIABLE status OUTPUT_QUIET)
# localedef says 1 for its warnings about the locale's sources; what counts
# is whether it wrote the locale.
if(NOT EXISTS "${FOLDER}/made/LC_NUMERIC")
  message(FATAL_ERROR "localedef made no de_DE.UTF-8 locale in ${FOLDER} (status ${status})")
endif()
file(RENAME "${FOLDER}/made" "${FOLDER}/de_DE.UTF-8")
