# The deliverables: one statically linked executable each, built from one program module,
# the program module's variant definitions, its converter and support libraries, and
# exactly one TIFF output form (f32, f64, u16 or u8).

# The converters a program module can be built with, three fields a row: the module, the
# CONVERTER value (RR: RR to DPC with GRADFORGE; XP and XT: RI to XP or XT with PHASECAST) and
# the library that holds that converter ("-" where the module converts by itself). A module
# listed here needs CONVERTER, one listed nowhere takes none. CONVERTER <value> also defines
# CONVERTER_<value>, the macro through which every module reads the choice, and DEFS never
# name a CONVERTER_ macro, so that the library and the macro of a deliverable cannot disagree.
set(SUITE_CONVERTERS
  reconstruction/tomocast.cpp   RR gradforge
  reconstruction/tomocast.cpp   XP phasecast_xp
  reconstruction/sinocast.cpp   RR gradforge
  reconstruction/sinocast.cpp   XP phasecast_xp
  reconstruction/planecast.cpp  XP phasecast_xp
  projection/phasecast_raw.cpp  RR gradforge
  projection/phasecast_raw.cpp  XP phasecast_xp
  projection/phasecast_gif.cpp  XP phasecast_xp
  projection/phasecast_bin.cpp  RR gradforge
  projection/phasecast_bin.cpp  XP phasecast_xp
  projection/phasecast_bin.cpp  XT phasecast_xt
  camera/camphase.cpp           XP -
  camera/camphase.cpp           XT -
)

# Sets <out>_LIB and <out>_DEF to the library and macro of `converter` for `program`
# ("" where there is none), or stops with an error when the module does not support it.
function(suite_converter out name program converter)
  set(supported "")
  set(lib "")
  set(def "")
  list(LENGTH SUITE_CONVERTERS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    list(SUBLIST SUITE_CONVERTERS ${i} 3 row)
    list(GET row 0 module)
    if(module STREQUAL program)
      list(GET row 1 value)
      list(APPEND supported ${value})
      if(value STREQUAL converter)
        list(GET row 2 lib)
        set(def CONVERTER_${value})
      endif()
    endif()
  endforeach()
  if(NOT def AND (supported OR NOT converter STREQUAL ""))
    if(supported)
      list(JOIN supported ", " supported)
      message(FATAL_ERROR "${name}: ${program} is built with CONVERTER ${supported}, not '${converter}'")
    else()
      message(FATAL_ERROR "${name}: ${program} takes no CONVERTER")
    endif()
  endif()
  if(lib STREQUAL "-")
    set(lib "")
  endif()
  set(${out}_LIB ${lib} PARENT_SCOPE)
  set(${out}_DEF ${def} PARENT_SCOPE)
endfunction()

function(add_deliverable name)
  cmake_parse_arguments(D "" "PROGRAM;FORM;CONVERTER" "DEFS;LIBS" ${ARGN})
  suite_converter(converter ${name} ${D_PROGRAM} "${D_CONVERTER}")
  foreach(def ${D_DEFS})
    if(def MATCHES "^CONVERTER_")
      message(FATAL_ERROR "${name}: ${def} is set by CONVERTER, not by DEFS")
    endif()
  endforeach()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/${D_PROGRAM})
  target_compile_definitions(${name} PRIVATE ${converter_DEF} ${D_DEFS})
  set(form_lib "")
  if(D_FORM)
    set(form_lib tiff_${D_FORM})
  endif()
  target_link_libraries(${name} PRIVATE program_main ${converter_LIB} ${D_LIBS} ${form_lib} imageio)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_BIN_DIR})
  if(SUITE_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

# A program module built in several output forms: one deliverable <name>_<form> for each of
# FORMS, with the same module, converter, libraries and definitions.
function(add_deliverables name)
  cmake_parse_arguments(D "" "PROGRAM;CONVERTER" "FORMS;DEFS;LIBS" ${ARGN})
  foreach(form ${D_FORMS})
    add_deliverable(${name}_${form} PROGRAM ${D_PROGRAM} FORM ${form} CONVERTER "${D_CONVERTER}"
                    LIBS ${D_LIBS} DEFS ${D_DEFS})
  endforeach()
endfunction()

# Each deliverable: name, program module, output form (FORMS: one deliverable a form),
# converter, libraries, variant definitions.
add_deliverable(tomoforge      PROGRAM reconstruction/tomocast.cpp   FORM f32 CONVERTER RR LIBS tomofbp tomothreads DEFS TOMO_ACC_FLOAT TOMO_HILBERT TOMO_FILTER=Ramachandran)
add_deliverable(tomocast_u16   PROGRAM reconstruction/tomocast.cpp   FORM u16 CONVERTER XP LIBS tomofbp tomothreads DEFS TOMO_ACC_FLOAT TOMO_RAMP TOMO_FILTER=Chesler)
add_deliverable(tomocast_f64   PROGRAM reconstruction/tomocast.cpp   FORM f64 CONVERTER XP LIBS tomofbp tomothreads DEFS TOMO_ACC_DOUBLE TOMO_RAMP TOMO_FILTER=Chesler)
add_deliverables(sinocast      PROGRAM reconstruction/sinocast.cpp   FORMS u16 f32         CONVERTER XP LIBS projection_common)
add_deliverables(sinoforge     PROGRAM reconstruction/sinocast.cpp   FORMS f32 f64         CONVERTER RR LIBS projection_common)
add_deliverable(planecast      PROGRAM reconstruction/planecast.cpp  FORM u8               CONVERTER XP)
add_deliverables(gradforge     PROGRAM projection/phasecast_raw.cpp  FORMS u8 f64          CONVERTER RR LIBS projection_common)
add_deliverables(phasecast     PROGRAM projection/phasecast_raw.cpp  FORMS u16 f64         CONVERTER XP LIBS projection_common)
add_deliverable(phasecast_gif  PROGRAM projection/phasecast_gif.cpp                        CONVERTER XP LIBS projection_common)
add_deliverable(gradforge_bin  PROGRAM projection/phasecast_bin.cpp                        CONVERTER RR)
add_deliverable(phasecast_bin  PROGRAM projection/phasecast_bin.cpp                        CONVERTER XP)
add_deliverable(transcast_bin  PROGRAM projection/phasecast_bin.cpp                        CONVERTER XT)
add_deliverables(gradsum       PROGRAM projection/gradsum.cpp        FORMS u8 u16 f32 f64               LIBS projection_common)
add_deliverables(phasediff     PROGRAM projection/phasediff.cpp      FORMS u8 u16 f32 f64)
add_deliverables(camphase      PROGRAM camera/camphase.cpp           FORMS u8 u16          CONVERTER XP LIBS camera_srf)
add_deliverables(camtrans      PROGRAM camera/camphase.cpp           FORMS u16 f32 f64     CONVERTER XT LIBS camera_srf)
add_deliverable(framepack      PROGRAM camera/framepack.cpp)
add_deliverable(frameunpack    PROGRAM camera/frameunpack.cpp        FORM f32                           LIBS camera_rl camera_frames)
add_deliverable(gridtiff       PROGRAM camera/gridtiff.cpp           FORM f32                           LIBS camera_frames)
add_deliverable(seqsaturation  PROGRAM camera/seqsaturation.cpp                                         LIBS camera_his)
add_deliverable(seqmeans       PROGRAM camera/seqmeans.cpp                                              LIBS camera_his)
add_deliverable(seqtimes       PROGRAM camera/seqtimes.cpp                                              LIBS camera_his)
add_deliverable(seqcomments    PROGRAM camera/seqcomments.cpp                                           LIBS camera_his)
