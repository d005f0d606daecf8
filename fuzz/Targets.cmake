# Every fuzz target: its name (fuzz/run.sh TARGET), its source and the libraries it links. The
# includer defines tarnwick_fuzz_target(NAME SOURCE LIBRARIES...): fuzz/CMakeLists.txt builds
# the libFuzzer executables, tests/hardening the replay of fuzz/regressions.
tarnwick_fuzz_target(recovery FuzzRecovery.cpp tarnwick_cli tarnwick_export FerroxU_static)
tarnwick_fuzz_target(page_decoder FuzzPageDecoder.cpp FerroxU_static)
tarnwick_fuzz_target(conversion FuzzConversion.cpp tarnwick_export tarnwick_conversion FerroxU_static)
tarnwick_fuzz_target(backup FuzzBackup.cpp FerroxU_static)
tarnwick_fuzz_target(multifile FuzzMultiFile.cpp tarnwick_cli FerroxU_static)
tarnwick_fuzz_target(chunk_stream FuzzChunkStream.cpp FerroxU_static)
tarnwick_fuzz_target(ci_record FuzzCiRecord.cpp FerroxU_static)
tarnwick_fuzz_target(scsu FuzzScsu.cpp FerroxU_static)
tarnwick_fuzz_target(codepage FuzzCodePage.cpp FerroxU_static)
