# Tests of the view range list, the projection converters, the row routines and the programs.
suite_test(projection_unit_test
  SOURCES unit/projection_vlr_test.cpp unit/projection_converters_test.cpp
          unit/projection_rows_test.cpp
  LIBS gradforge phasecast_xp projection_common)

# The XT form of PHASECAST is a build of its own: the same converter cases, XT column.
suite_test(projection_xt_test SOURCES unit/projection_converters_test.cpp LIBS phasecast_xt)
target_compile_definitions(projection_xt_test PRIVATE CONVERTERS_XT)
