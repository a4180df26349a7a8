#pragma once
// ExcelImportWindow: chooses the sheet of a workbook to import. It reads the workbook
// through the main window's two Excel components, which it holds for as long as it runs.

#include "import_wizard/import_wizard.h"

namespace vx {

class WaitCursor;

class ExcelImportWindow : public ImportWizardWindow {
    Q_OBJECT
public:
    ExcelImportWindow(Workspace& ws, const QString& path, QWidget* parent = nullptr);
    ~ExcelImportWindow() override;

    // The opening: the workbook is opened in a hidden instance and one button made per
    // sheet. False, after a message, when the file cannot be opened as a workbook.
    bool open_workbook();

    // Reads row 1 of sheet n from A1 to the right, up to the first cell that is empty or
    // holds only blanks.
    QStringList read_header_row(int n);

protected:
    QStringList read_fields(int number, const QString& name) override;
    QString base_select(const QString& name) const override;
    void release_sources() override;

private:
    enum class Opening { Opened, Failed, NoPasswordTyped, WrongPassword };
    // Opens the file in the workbook component, asking for its password when it needs
    // one.
    Opening open_file_asking_password(WaitCursor& wait);

    QString path_;
    bool holds_workbook_ = false;
};

} // namespace vx
