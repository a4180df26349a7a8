"""Where the controls sit: left, top, width, height in pixels inside their window (or
inside the tab page or group box named), as the program lays them out."""

from xdrive import TAB_PAGE_OFFSET

# The main window.
MANUAL_IMPORT = (727, 13, 40, 56)
EXCEL_IMPORT = (728, 82, 40, 64)
ACCESS_IMPORT = (728, 158, 40, 64)
EXPORT_TO_EXCEL = (728, 230, 40, 64)
EXPORT_TO_ACCESS = (728, 300, 40, 64)
GRID = (8, 8, 712, 352)

# The import wizards: the Excel wizard's tab control sits at (0, 0), the Access wizard's at
# (8, 8); the controls below are inside the tab pages.
EXCEL_WIZARD_SIZE = (496, 348)
ACCESS_WIZARD_SIZE = (523, 370)
EXCEL_PAGE = (0 + TAB_PAGE_OFFSET[0], 0 + TAB_PAGE_OFFSET[1])
ACCESS_PAGE = (8 + TAB_PAGE_OFFSET[0], 8 + TAB_PAGE_OFFSET[1])


def choice_button(k):
    """The sheet or table button k (1-based): four to a row."""
    return (16 + 100 * ((k - 1) % 4), 32 + 25 * ((k - 1) // 4), 80, 24)


COUNT_EDIT = (80, 134, 56, 20)         # 编辑框1 of the Excel wizard
ACCESS_COUNT_EDIT = (80, 133, 56, 20)  # and of the Access wizard
KEY_EDIT = (401, 194, 24, 16)
KEY_ON = (77, 209, 16, 16)
NEXT = (147, 266, 88, 32)
CLOSE_PAGE0 = (277, 266, 88, 32)
BACK = (147, 266, 80, 32)
CLOSE_PAGE1 = (275, 266, 88, 32)

# The condition page: the filter group at (8, 0), the sort group at (8, 162) on the page.
FILTER_GROUP = (8, 0)
SORT_GROUP = (8, 162)
FILTER_FIELD = (61, 24, 120, 20)      # 组合框1
FILTER_OPERATOR = (191, 8, 80, 80)    # 列表框1: " > ", " >= ", " = ", " < ", " <= ", " <> ", " like "
FILTER_VALUE = (280, 16, 88, 20)      # 编辑框5
ADD_FILTER = (380, 20, 80, 24)        # 按钮2
FILTER_TEXT = (8, 99, 424, 24)        # 编辑框3
SORT_FIELD = (8, 17, 100, 20)         # 组合框2
SORT_DIRECTION = (128, 17, 100, 32)   # 列表框3: "DESC", "ASC"
ADD_SORT = (373, 17, 80, 24)          # 按钮5
SORT_TEXT = (8, 54, 312, 20)          # 编辑框4

# The column type window.
COLUMN_TYPE_SIZE = (471, 226)


def column_box(i):
    """The check box of data column i (1-based): four to a line."""
    return (16 + 100 * ((i - 1) % 4), 40 + 25 * ((i - 1) // 4), 80, 24)


COLUMN_TYPE_CLOSE = (328, 168, 88, 24)

# The manual import window; its controls sit in the group box at (8, 8).
MANUAL_SIZE = (358, 221)
MANUAL_GROUP = (8, 8)
MANUAL_ROWS = (44, 11, 32, 20)
MANUAL_COLUMNS = (122, 11, 32, 20)
MANUAL_SET_UP = (71, 40, 80, 24)
MANUAL_PASTE = (71, 68, 80, 24)
MANUAL_KEY_ON = (32, 96, 120, 16)   # 选择框_关键列
MANUAL_SET_KEY = (71, 112, 80, 24)
MANUAL_CLOSE = (71, 144, 80, 24)


def inside(origin, group):
    """The origin of a group box placed at `group` within a container at `origin`."""
    return (origin[0] + group[0], origin[1] + group[1])
