# Tests of the sinogram, SP image and frame stack conversion programs.
set(stack_programs sinocast_u16 sinocast_f32 sinoforge_f32 sinoforge_f64 planecast
    gradforge_bin phasecast_bin transcast_bin)
suite_e2e_test(stack_e2e
  SOURCES e2e/stack_fixture.cpp e2e/stack_sino_test.cpp e2e/stack_plane_test.cpp
          e2e/stack_bin_test.cpp
  DELIVERABLES ${stack_programs})
# Sinograms and the SP image against the converted views of the frame stack files, read with
# tifffile and numpy.
suite_peer_test(stack_peer_sinograms peers/stack_sinograms.py)
