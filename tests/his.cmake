# Tests of the HIS walk and the four sequence listers.
suite_test(his_unit SOURCES unit/his_walk_test.cpp LIBS camera_his)
suite_e2e_test(his_e2e SOURCES e2e/his_listers_test.cpp
               DELIVERABLES seqsaturation seqmeans seqtimes seqcomments)
