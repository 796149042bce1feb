# A source folder's QML: served from qrc:/qml/<folder>/ and compiled to byte code at build time,
# so even the first start after an install or update need not compile the windows' QML.
# The code calls Q_INIT_RESOURCE(qmlcache_<folder>) so a static link keeps each folder's loader.
find_program(ONDREL_QMLCACHEGEN qmlcachegen PATHS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS} /usr/lib/qt6/libexec
  NO_DEFAULT_PATH REQUIRED)

function(ondrel_add_qml_folder target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qml ${CMAKE_CURRENT_SOURCE_DIR}/*.js ${CMAKE_CURRENT_SOURCE_DIR}/qmldir)
  if(NOT files)
    return()
  endif()
  qt_add_resources(${target} "qml_${folder}" PREFIX "/qml/${folder}" FILES ${files})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/qmlcache)
  set(compiled)
  set(resource_paths)
  foreach(file ${files})
    if(NOT file MATCHES "\\.(qml|js)$")
      continue()
    endif()
    set(resource_path /qml/${folder}/${file})
    string(REGEX REPLACE "\\.(qml|js)$" "_\\1.cpp" cpp ${file})
    set(cpp ${out}/${cpp})
    get_filename_component(cpp_dir ${cpp} DIRECTORY)
    add_custom_command(OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${cpp_dir}
      COMMAND ${ONDREL_QMLCACHEGEN} --only-bytecode --resource-path ${resource_path} -o ${cpp} ${CMAKE_CURRENT_SOURCE_DIR}/${file}
      DEPENDS ${ONDREL_QMLCACHEGEN} ${CMAKE_CURRENT_SOURCE_DIR}/${file}
      VERBATIM)
    list(APPEND compiled ${cpp})
    list(APPEND resource_paths ${resource_path})
  endforeach()

  set(list_file ${out}/loader_files.rsp)
  # The tool writes a loader only to a file whose name ends in "qmlcache_loader.cpp".
  set(loader ${out}/${folder}_qmlcache_loader.cpp)
  string(REPLACE ";" "\n" list_text "${resource_paths}")
  file(GENERATE OUTPUT ${list_file} CONTENT "${list_text}\n")
  add_custom_command(OUTPUT ${loader}
    COMMAND ${ONDREL_QMLCACHEGEN} --resource-name qmlcache_${folder} -o ${loader} @${list_file}
    DEPENDS ${ONDREL_QMLCACHEGEN} ${list_file}
    VERBATIM)
  # The target lives in another folder: it sees the generated files through a target of this one.
  add_custom_target(${target}_qmlcache_${folder} DEPENDS ${compiled} ${loader})
  add_dependencies(${target} ${target}_qmlcache_${folder})
  set_source_files_properties(${compiled} ${loader} TARGET_DIRECTORY ${target}
    PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${compiled} ${loader})
endfunction()
