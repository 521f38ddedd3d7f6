# The LibreOffice SDK as installed by Debian's libreoffice-dev: its IDL tools, the office's type
# libraries, the UNO headers and libraries. Everything is looked up from the installed office, so
# no path is written into the build. Sets ZC_HAVE_LIBREOFFICE_SDK and, when found:
#   LO_PROGRAM_DIR      the office's program folder (soffice, types.rdb, python)
#   LO_UNOIDL_WRITE     the IDL compiler
#   LO_CPPUMAKER        the C++ header generator
#   zc_uno              an interface target: UNO headers of the SDK and of the whole office API
#                       (generated into the build tree) and the UNO runtime libraries
# and zc_uno_idl(<target> <rdb> <idl>...) compiles IDL into a type library and its C++ headers.

find_program(LO_SOFFICE NAMES soffice libreoffice
  PATHS /usr/lib/libreoffice/program /opt/libreoffice/program)
if(LO_SOFFICE)
  get_filename_component(_lo_soffice_real "${LO_SOFFICE}" REALPATH)
  get_filename_component(LO_PROGRAM_DIR "${_lo_soffice_real}" DIRECTORY)
  get_filename_component(_lo_root "${LO_PROGRAM_DIR}" DIRECTORY)
endif()

find_program(LO_UNOIDL_WRITE unoidl-write HINTS "${_lo_root}/sdk/bin")
find_program(LO_CPPUMAKER cppumaker HINTS "${_lo_root}/sdk/bin")
find_path(LO_SDK_INCLUDE_DIR cppuhelper/implbase1.hxx
  HINTS "${_lo_root}/sdk/include" PATH_SUFFIXES libreoffice)
find_library(LO_CPPU uno_cppu HINTS "${_lo_root}/sdk/lib" "${LO_PROGRAM_DIR}")
find_library(LO_CPPUHELPER uno_cppuhelpergcc3 HINTS "${_lo_root}/sdk/lib" "${LO_PROGRAM_DIR}")
find_library(LO_SAL uno_sal HINTS "${_lo_root}/sdk/lib" "${LO_PROGRAM_DIR}")
find_library(LO_SALHELPER uno_salhelpergcc3 HINTS "${_lo_root}/sdk/lib" "${LO_PROGRAM_DIR}")

set(ZC_HAVE_LIBREOFFICE_SDK OFF)
if(LO_PROGRAM_DIR AND LO_UNOIDL_WRITE AND LO_CPPUMAKER AND LO_SDK_INCLUDE_DIR AND LO_CPPU
   AND LO_CPPUHELPER AND LO_SAL AND EXISTS "${LO_PROGRAM_DIR}/types.rdb"
   AND EXISTS "${LO_PROGRAM_DIR}/types/offapi.rdb")
  set(ZC_HAVE_LIBREOFFICE_SDK ON)
endif()

if(ZC_HAVE_LIBREOFFICE_SDK AND NOT TARGET zc_uno)
  set(LO_URE_TYPES "${LO_PROGRAM_DIR}/types.rdb")
  set(LO_OFFAPI_TYPES "${LO_PROGRAM_DIR}/types/offapi.rdb")
  # The SDK tools load the office's own UNO libraries.
  set(LO_TOOL_ENV ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${LO_PROGRAM_DIR}")

  # Headers of the whole office API: generating all of them takes well under a second.
  set(_lo_api_dir "${CMAKE_BINARY_DIR}/uno/api")
  add_custom_command(
    OUTPUT "${_lo_api_dir}/com/sun/star/uno/XInterface.hpp"
    COMMAND ${LO_TOOL_ENV} "${LO_CPPUMAKER}" -Gc "-O${_lo_api_dir}" "${LO_URE_TYPES}"
            "${LO_OFFAPI_TYPES}"
    DEPENDS "${LO_URE_TYPES}" "${LO_OFFAPI_TYPES}"
    COMMENT "Generating the office API's C++ headers"
    VERBATIM)
  add_custom_target(zc_uno_api_headers
    DEPENDS "${_lo_api_dir}/com/sun/star/uno/XInterface.hpp")

  add_library(zc_uno INTERFACE)
  add_dependencies(zc_uno zc_uno_api_headers)
  target_include_directories(zc_uno SYSTEM INTERFACE "${LO_SDK_INCLUDE_DIR}" "${_lo_api_dir}")
  target_compile_definitions(zc_uno INTERFACE LINUX UNX CPPU_ENV=gcc3)
  target_link_libraries(zc_uno INTERFACE ${LO_CPPUHELPER} ${LO_CPPU} ${LO_SALHELPER} ${LO_SAL})
endif()

# zc_uno_idl(<target> <rdb-file> <idl files>...): the type library <rdb-file> and C++ headers
# for its types under <build>/uno/<target>, added to <target>'s include path.
function(zc_uno_idl target rdb)
  set(idls ${ARGN})
  set(hdr_dir "${CMAKE_CURRENT_BINARY_DIR}/uno/${target}")
  add_custom_command(
    OUTPUT "${rdb}" "${hdr_dir}/.stamp"
    COMMAND ${LO_TOOL_ENV} "${LO_UNOIDL_WRITE}" "${LO_URE_TYPES}" "${LO_OFFAPI_TYPES}" ${idls}
            "${rdb}"
    COMMAND ${LO_TOOL_ENV} "${LO_CPPUMAKER}" -Gc "-O${hdr_dir}" "-X${LO_URE_TYPES}"
            "-X${LO_OFFAPI_TYPES}" "${rdb}"
    COMMAND ${CMAKE_COMMAND} -E touch "${hdr_dir}/.stamp"
    DEPENDS ${idls}
    COMMENT "Compiling IDL for ${target}"
    VERBATIM)
  add_custom_target(${target}_idl DEPENDS "${rdb}" "${hdr_dir}/.stamp")
  add_dependencies(${target} ${target}_idl)
  target_include_directories(${target} SYSTEM PRIVATE "${hdr_dir}")
endfunction()
