# Tests of the outputs that must not lose data: outputs naming inputs, failed writes.
suite_e2e_test(guard_e2e SOURCES e2e/guard_outputs_test.cpp e2e/stack_fixture.cpp
  DELIVERABLES phasecast_f64 gradforge_u8 gradsum_f64 phasediff_u16 tomocast_f64 tomocast_u16
               sinocast_f32 sinoforge_f64 planecast phasecast_bin transcast_bin gradforge_bin
               framepack phasecast_gif camtrans_f32 camphase_u8 frameunpack gridtiff)
