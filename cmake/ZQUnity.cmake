# What stays out of the unity batches (ZQ_UNITY_BUILD), kept in one place, after every folder has made its targets.
#
# Sources that keep their own copies of a neighbour's file-local helpers or constants (same names, same library) are
# compiled on their own: <folder> <sources relative to it>... The folder is the one whose module compiles them (later/'s
# replacements under the module they replace a source of). So is a source whose own class holds a file-local type,
# which GCC warns of (-Wsubobject-linkage) once the source is included into a batch.
set(zq_unity_alone
  "Code/Dance TimeLine.cpp"
  "Code/HUD HUDParty.cpp ../../later/HUD/HUDHandlers.cpp ../../later/HUD/HUDLyrics.cpp"
  "Code/Main CursorCamera.cpp MainLoop.cpp"
  "Code/Sing SingEdClock.cpp ../../later/Sing/SingEdClock.cpp"
  "Code/VoiceKit SongGraphBar.cpp TivrelDrivers.cpp TivrelStart.cpp ../../later/VoiceKit/TivrelStart.cpp"
  "Platform/Movie CriMvEasyPlayer.cpp"
  "ZQLib/Src/MenuLib Shared/MLControl3Place.cpp"
  "ZQLib/Src/ZQModel WII/WIIModelShadow.cpp"
  "ZQLib/Src/ZQParticle Shared/ZQEmitterFrame.cpp Shared/ZQParticleKinds.cpp"
  "ZQLib/Src/ZQParticle Shared/ZQParticleDebugDraw.cpp Shared/ZQParticleEditor.cpp Shared/ZQParticleViewer.cpp"
  "ZQLib/Src/ZQWorld Shared/ZQWorldVolumes.cpp")
# Modules written one screen to a file, each file naming its data source and variable table alike, are compiled
# source by source.
set(zq_unity_off_modules GameScreens)
# Test programs whose sources each keep file-local helpers, fixtures or variables of the same names compile source by
# source, and so do those whose fixtures are file-local types (GCC warns of the cases derived from them,
# -Wsubobject-linkage, once the source is included into a unit). None does now: a test source gives its file-local
# names its own prefix, or keeps its fixtures and cases in a namespace named after the file, since every source
# compiled on its own costs a test program seconds of GoogleTest's templates and the precompiled header.
set(zq_unity_off_tests)

if(ZQ_UNITY_BUILD)
  foreach(entry IN LISTS zq_unity_alone)
    separate_arguments(entry)
    list(POP_FRONT entry folder)
    set(files)
    foreach(src IN LISTS entry)
      cmake_path(SET path NORMALIZE ${PROJECT_SOURCE_DIR}/${folder}/${src})
      list(APPEND files ${path})
    endforeach()
    set_source_files_properties(${files} DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  foreach(t IN LISTS zq_unity_off_tests)
    if(TARGET ${t})
      set_property(TARGET ${t} PROPERTY UNITY_BUILD OFF)
    endif()
  endforeach()
  foreach(m IN LISTS zq_unity_off_modules)
    foreach(t ${m}_dev ${m}_rel ${m}_common)
      if(TARGET ${t})
        set_property(TARGET ${t} PROPERTY UNITY_BUILD OFF)
      endif()
    endforeach()
  endforeach()
endif()
