# qy_add_resources(<target> <script.rc>)
#   The resource step: compiles the resource script into a C++ source that registers
#   the script's dialogs, strings, pictures, version block and manifest with the class
#   library, and adds it to the target. qy-rc has the C compiler preprocess the script
#   and lists in the dependency file the script, every header the preprocessor entered
#   and the files the script names, so that a change to any of them remakes the source.
function(qy_add_resources target script)
  get_filename_component(script_path ${script} ABSOLUTE)
  get_filename_component(script_name ${script} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${script_name}_rc.cpp)
  set(layer_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
  add_custom_command(
    OUTPUT ${output}
    COMMAND qy-rc ${script_path} -o ${output} -d ${output}.d
            -I ${layer_dir}/include -I ${layer_dir}/../win32/include
    DEPENDS qy-rc ${script_path}
    DEPFILE ${output}.d
    COMMENT "Compiling the resources of ${script_name}.rc"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
