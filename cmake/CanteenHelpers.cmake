# Parsing Qt's headers is about half of compiling a file here, so each library parses the ones
# most of its files use once (precompiled), and every test and tool reuses one such parse.
set(CANTEEN_PCH_CORE <QString> <QStringList> <QList> <QHash> <QVariant> <QDate> <QDateTime> <QObject>
    <optional> <functional> <memory> <vector> <algorithm> <cmath>)
set(CANTEEN_PCH_SQL ${CANTEEN_PCH_CORE} <QSqlDatabase> <QSqlQuery> <QSqlError>)
set(CANTEEN_PCH_WIDGETS ${CANTEEN_PCH_CORE} <QWidget> <QApplication> <QLabel> <QPushButton> <QToolButton>
    <QLineEdit> <QVBoxLayout> <QHBoxLayout> <QTableView> <QHeaderView> <QPainter> <QTimer>)

# One static library per layer; its sources are every .cpp/.h in the folder.
function(canteen_layer name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Every test runs headless and with its own throw-away home.
function(canteen_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE canteen_app canteen_testsupport Qt6::Test)
  target_precompile_headers(${name} REUSE_FROM canteen_testsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 600)
endfunction()
