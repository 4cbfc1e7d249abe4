# The Python module's tests (pytest, Debian's python3-pytest), run by Debian's python3 on the built package;
# not with the sanitizers, whose module a Python without their runtime loaded first cannot import.
if(STAVEWRIGHT_PYTHON_BUILT AND NOT STAVEWRIGHT_SANITIZE)
  # The batch engraver, for the corpus written in Python and engraved in one go.
  set(python_tests_engraver "")
  if(TARGET engrave)
    set(python_tests_engraver ";STAVEWRIGHT_ENGRAVE=$<TARGET_FILE:engrave>")
  endif()
  add_test(NAME python_tests
    COMMAND Python::Interpreter -m pytest -q -p no:cacheprovider ${PROJECT_SOURCE_DIR}/python/tests)
  set_tests_properties(python_tests PROPERTIES TIMEOUT 600
    ENVIRONMENT_MODIFICATION "PYTHONPATH=path_list_prepend:${PROJECT_BINARY_DIR}/python"
    ENVIRONMENT "STAVEWRIGHT_SOURCE_DIR=${PROJECT_SOURCE_DIR};STAVEWRIGHT_CXX=${CMAKE_CXX_COMPILER};STAVEWRIGHT_INCLUDE=${PROJECT_SOURCE_DIR}/stavewright/include;STAVEWRIGHT_LIBRARY=$<TARGET_FILE:stavewright>;STAVEWRIGHT_LIBRARY_LINKS=${STAVEWRIGHT_PC_PRIVATE_LIBS}${python_tests_engraver}")
endif()

if(STAVEWRIGHT_PYTHON_BUILT AND STAVEWRIGHT_INSTALL AND NOT STAVEWRIGHT_SANITIZE)
  add_test(NAME python_install
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/python/install_test.sh ${CMAKE_COMMAND} $<TARGET_FILE:Python::Interpreter>
            ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/python_install_work)
  # It installs the build tree, as the consumer and package tests do, which writes the install manifest.
  set_tests_properties(python_install PROPERTIES TIMEOUT 600 RESOURCE_LOCK stavewright_install_manifest)
endif()

# `pip install .` into fresh virtual environments of Debian's python3 and of the python3 first on PATH where
# that is another interpreter (pyenv's, say), offline; and a wheel from `python3 -m build`.
if(STAVEWRIGHT_PYTHON_BUILT AND NOT STAVEWRIGHT_SANITIZE)
  add_test(NAME python_venv_install
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/python/venv_install_test.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/python_venv_work $<TARGET_FILE:Python::Interpreter> python3)
  set_tests_properties(python_venv_install PROPERTIES TIMEOUT 900)
endif()

# The Python benchmark on a small staff, for what it checks besides its figures: the f-string text is the
# library's, byte for byte.
if(STAVEWRIGHT_PYTHON_BUILT AND NOT STAVEWRIGHT_SANITIZE)
  add_test(NAME python_bench_score_text
    COMMAND Python::Interpreter ${PROJECT_SOURCE_DIR}/bench/bench_score.py 100)
  set_tests_properties(python_bench_score_text PROPERTIES
    ENVIRONMENT_MODIFICATION "PYTHONPATH=path_list_prepend:${PROJECT_BINARY_DIR}/python")
endif()
