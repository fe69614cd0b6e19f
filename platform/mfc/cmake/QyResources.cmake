# qy_add_resources(<name> <script.rc> [DEPENDS <file>...])
#   The resource step: llvm-rc compiles the resource script into <name>.res, reading
#   afxres.h from the class library's include folder and the script's strings in the ANSI
#   code page, Windows-1252, as rc.exe does on such a system. The object library <name>
#   carries the .res in the section qy_resources, where FindResourceA finds it: a program
#   has the resources when it links <name>. The .res is remade when the script, a header
#   it includes or one of the DEPENDS files (the icons, bitmaps and other files the script
#   names) changes.
find_program(QY_LLVM_RC NAMES llvm-rc llvm-rc-14 REQUIRED)
# llvm-rc has clang preprocess the script; the same run lists the headers it reads.
find_program(QY_RC_CLANG NAMES clang clang-14 REQUIRED)

function(qy_add_resources name script)
  cmake_parse_arguments(QR "" "" "DEPENDS" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE)
  get_filename_component(script_name ${script} NAME)
  get_filename_component(script_dir ${script_path} DIRECTORY)
  set(depends "")
  foreach(file ${QR_DEPENDS})
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND depends ${file})
  endforeach()
  cmake_path(SET layer_dir NORMALIZE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..")
  set(includes ${layer_dir}/include ${layer_dir}/../win32/include)
  list(TRANSFORM includes PREPEND "-I" OUTPUT_VARIABLE clang_includes)
  list(TRANSFORM includes PREPEND "/I;" OUTPUT_VARIABLE rc_includes)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${name}.res)
  add_custom_command(
    OUTPUT ${res}
    COMMAND ${QY_RC_CLANG} --driver-mode=gcc -target x86_64-pc-windows-msvc -E -M -MT ${res} -MF ${res}.d
            -xc -DRC_INVOKED ${clang_includes} ${script_path}
    # llvm-rc reads a lone argument that starts with '/' as an option when its first
    # letters name one (/data/..., /lib/..., /usr/...), so the script goes by a relative name.
    COMMAND ${QY_LLVM_RC} /C 1252 ${rc_includes} /FO ${res} ./${script_name}
    WORKING_DIRECTORY ${script_dir}
    DEPENDS ${script_path} ${depends}
    DEPFILE ${res}.d
    COMMENT "Compiling the resources of ${script_name}"
    VERBATIM)

  set(embed ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${embed} CONTENT
"// Made by the resource step: the compiled resources of ${script_name}.
__asm__(\".pushsection qy_resources, \\\"a\\\"\\n\"
        \".balign 4\\n\"
        \".incbin \\\"${res}\\\"\\n\"
        \".popsection\\n\");
")
  set_source_files_properties(${embed} PROPERTIES OBJECT_DEPENDS ${res})
  add_library(${name} OBJECT ${embed})
endfunction()
