# Tests of the view range list, the projection converters, the row routines and the programs.
suite_test(projection_unit_test
  SOURCES unit/projection_vlr_test.cpp unit/projection_converters_test.cpp
          unit/projection_rows_test.cpp
  LIBS gradforge phasecast_xp projection_common)

# The XT form of PHASECAST is a build of its own: the same converter cases, XT column.
suite_test(projection_xt_test SOURCES unit/projection_converters_test.cpp LIBS phasecast_xt)
target_compile_definitions(projection_xt_test PRIVATE CONVERTERS_XT)

suite_e2e_test(projection_e2e_test
  SOURCES e2e/projection_programs_test.cpp
  LIBS gradforge phasecast_xp projection_common
  DELIVERABLES gradsum_u8 gradsum_u16 gradsum_f32 gradsum_f64
               phasediff_u8 phasediff_u16 phasediff_f32 phasediff_f64
               gradforge_u8 gradforge_f64 phasecast_u16 phasecast_f64)

suite_peer_test(projection_peers peers/projection_peers.py)
