# The end-to-end import tests need the grid and the data services, the workbook components
# included; until those are in the tree only the tests of our own rules build.
set(VX_IMPORT_END_TO_END OFF)
if(TARGET vx_grid AND TARGET vx_odbc AND TARGET vx_automation)
    get_target_property(_automation_sources vx_automation SOURCES)
    list(FILTER _automation_sources INCLUDE REGEX "excel_components")
    if(_automation_sources)
        set(VX_IMPORT_END_TO_END ON)
    endif()
endif()
