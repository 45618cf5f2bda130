# Read by ctest after a test executable's tests are listed (TORVEL_TESTS holds their names): the
# tests named Slow start first, so that on a run of two jobs none of them is left to run alone at
# the end.
foreach(test IN LISTS TORVEL_TESTS)
  if(test MATCHES "\\.Slow")
    set_tests_properties("${test}" PROPERTIES COST 10)
  endif()
endforeach()
