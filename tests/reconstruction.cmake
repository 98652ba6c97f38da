# Tests of the tomogram programs: kernels, FFT, stages and threads in process, then the programs.
suite_test(reconstruction_kernels_test SOURCES unit/reconstruction_kernels_test.cpp LIBS tomofbp)
suite_test(reconstruction_stages_test SOURCES unit/reconstruction_stages_test.cpp LIBS tomofbp)
suite_test(reconstruction_schedule_test SOURCES unit/reconstruction_schedule_test.cpp LIBS tomofbp)
suite_test(reconstruction_threads_test SOURCES unit/reconstruction_threads_test.cpp LIBS tomothreads)
suite_test(threads_stress_test SOURCES unit/threads_stress_test.cpp LIBS tomothreads)
suite_e2e_test(reconstruction_tomocast_test SOURCES e2e/reconstruction_tomocast_test.cpp
               LIBS tomofbp DELIVERABLES tomoforge tomocast_u16 tomocast_f64 phantom)
suite_peer_test(reconstruction_exact_peer peers/reconstruction_exact.py)
