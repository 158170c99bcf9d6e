# Embedded resources. Each function generates a C++ source that registers one
# resource (or, for an icon, its images and their group) and adds it to
# <target>, an OBJECT library, so the linker keeps every registration.
#
#   add_form_resource(<target> <NAME> <text file>)    formc, then RCDATA
#   add_binary_resource(<target> <NAME> <TYPE> <file>)
#   add_icon_resource(<target> <NAME> <ico file>)

set(ZUDODI_RESOURCE_HEADERS ${CMAKE_CURRENT_LIST_DIR}/../platform/vcl)
set(ZUDODI_RESOURCE_LANGUAGE 0x0416)

function(_zudodi_add_generated target source)
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PRIVATE ${ZUDODI_RESOURCE_HEADERS})
endfunction()

function(_zudodi_resource_dir out)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  file(MAKE_DIRECTORY ${dir})
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

function(add_binary_resource target name type file)
  _zudodi_resource_dir(dir)
  set(source ${dir}/${name}_${type}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND embed ${file} ${source} ${name} ${type} ${ZUDODI_RESOURCE_LANGUAGE}
    DEPENDS ${file} embed
    COMMENT "Embedding ${name} (${type})"
    VERBATIM)
  _zudodi_add_generated(${target} ${source})
endfunction()

# formc writes a depfile naming every picture the definition pulls in, so
# editing a picture recompiles the form.
function(add_form_resource target name file)
  _zudodi_resource_dir(dir)
  set(binary ${dir}/${name}.bin)
  add_custom_command(
    OUTPUT ${binary}
    COMMAND formc ${file} ${binary} --depfile ${binary}.d
    DEPENDS ${file} formc
    DEPFILE ${binary}.d
    COMMENT "Compiling form definition ${file}"
    VERBATIM)
  add_binary_resource(${target} ${name} RCDATA ${binary})
endfunction()

function(add_icon_resource target name file)
  _zudodi_resource_dir(dir)
  set(source ${dir}/${name}_GROUP_ICON.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND embed --icon ${file} ${source} ${name} ${ZUDODI_RESOURCE_LANGUAGE}
    DEPENDS ${file} embed
    COMMENT "Embedding icon ${name}"
    VERBATIM)
  _zudodi_add_generated(${target} ${source})
endfunction()
