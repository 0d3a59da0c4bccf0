# Reading the largest project the program writes and the worst tree the reading door lets in, through
# the door and through the framework's reader alone, and opening projects at the door's bounds through
# the whole opening path (the cover decoded by the library's own decoder), and the known plug-ins the
# start reads from the settings (the library's, the plug-ins' and the appearance's sources compiled in
# here without the rest of their folders, which would bring most of the program).
vendrall_add_benchmark(readingdoor_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readingdoor_bench.cpp
          ${PROJECT_SOURCE_DIR}/src/Vendrall/Library/CoverPicture.cpp
          ${PROJECT_SOURCE_DIR}/src/Vendrall/Plugins/KnownPlugins.cpp
          ${PROJECT_SOURCE_DIR}/src/Vendrall/Appearance/XmlHelpers.cpp
  DEPENDS vendrall_model plugins
)
