# qb_kit(NAME SOURCES... DEPENDS kits... PRIVATE_LIBS libs...)
# One static library per kit; its folder is its public include directory.
function(qb_kit name)
	cmake_parse_arguments(K "" "" "SOURCES;DEPENDS;PRIVATE_LIBS" ${ARGN})
	add_library(${name} STATIC ${K_SOURCES})
	target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
	target_link_libraries(${name} PUBLIC ${K_DEPENDS} Threads::Threads PRIVATE ${K_PRIVATE_LIBS})
endfunction()

# qb_test(NAME SOURCES... LIBS libs... [LABELS labels...] [ENV vars...])
# A GoogleTest binary whose cases CTest runs one process each, so a case that
# leaves a thread or a global behind cannot disturb the next.
function(qb_test name)
	cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
	add_executable(${name} ${T_SOURCES})
	target_link_libraries(${name} PRIVATE ${T_LIBS} qb_testmain)
	if(NOT T_TIMEOUT)
		set(T_TIMEOUT 60)
	endif()
	set(props TIMEOUT ${T_TIMEOUT})
	if(T_LABELS)
		list(APPEND props LABELS "${T_LABELS}")
	endif()
	if(T_ENV)
		# One variable: gtest_discover_tests splits a list of them.
		list(APPEND props ENVIRONMENT "${T_ENV}")
	endif()
	gtest_discover_tests(${name}
		DISCOVERY_MODE PRE_TEST
		DISCOVERY_TIMEOUT 30
		PROPERTIES ${props})
endfunction()
