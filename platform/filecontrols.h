#pragma once
// The drive, folder, file and filter list controls, on the Windows view of the
// file system. They link up as the programs expect: a drive box switches its
// folder list to another drive; a folder list shows its current folder in a
// linked label and points a linked file list at it; a filter box sets its file
// list's mask; a file list writes the selected name (or its mask) into a
// linked file-name edit. Folder paths are Windows paths with their names as
// the file system spells them.
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class TFileListBox;
class TDirectoryListBox;

// The mask of a file list: ";"-separated Windows masks, the blanks around each
// piece dropped and empty pieces ignored. A name is listed when any piece
// matches it, so a file two pieces match is listed once. A piece holding "\"
// or "/" would reach into another folder and matches nothing.
class FileListMask {
public:
    explicit FileListMask(const std::string& mask);
    bool matches(std::string_view name) const;

private:
    std::vector<std::string> pieces_;
    bool all_ = false;
};

// What a file list lists: plain and read-only files, never folders, hidden
// entries or system entries (links, FIFOs, devices).
bool FileListShows(int attr);
// A file list's order: a to z ignoring case; names equal that way in byte order.
bool FileListLess(std::string_view a, std::string_view b);

class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // Lists the files of a folder that match the mask. A folder that cannot be
    // listed raises EInOutError and leaves the list as it was.
    std::string directory() const { return directory_; }
    void setDirectory(const std::string& winPath);
    // ";"-separated Windows masks ("*.PAS;*.DPR"); a file two masks match is listed once.
    std::string mask() const { return mask_; }
    void setMask(const std::string& mask);
    void refresh();  // lists the folder again

    void setMultiSelect(bool on);
    bool multiSelect() const;
    void setFileEdit(QLineEdit* edit);
    QLineEdit* fileEdit() const { return fileEdit_; }

    std::vector<std::string> names() const;          // bare names in list order
    std::vector<std::string> selectedNames() const;  // selected bare names in list order
    // Full path of the current item, "" when there is none.
    std::string fileName() const;

private:
    void updateFileEdit();
    std::string directory_;
    std::string mask_ = "*.*";
    QPointer<QLineEdit> fileEdit_;
};

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    // Opens on the process's current folder (the first drive's root when no
    // drive holds it).
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    std::string directory() const { return directory_; }
    // Makes a folder current. A folder that does not exist or cannot be listed
    // raises EInOutError and changes nothing. Emits changed() when it moves.
    void setDirectory(const std::string& winPath);
    char drive() const { return directory_.empty() ? '\0' : directory_[0]; }
    // The process's current folder when it lies on that drive, else its root.
    void setDrive(char letter);
    void refresh();  // lists the current folder again

    void setDirLabel(QLabel* label);
    QLabel* dirLabel() const { return dirLabel_; }
    void setFileList(TFileListBox* list);
    TFileListBox* fileList() const { return fileList_; }

signals:
    void changed();

private:
    void fill(const std::string& dir, const std::vector<std::string>& subfolders);
    void linkedFollow();
    std::string directory_;
    QPointer<QLabel> dirLabel_;
    QPointer<TFileListBox> fileList_;
};

class TFilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TFilterComboBox(QWidget* parent = nullptr);
    // "name|masks|name|masks": the names are the items, each with its masks.
    void setFilter(const QString& filter);
    QString filter() const { return filter_; }
    std::string mask() const;  // masks of the chosen item, "*.*" when none
    // The user's choice sets the linked list's mask.
    void setFileList(TFileListBox* list);

private:
    QString filter_;
    QPointer<TFileListBox> fileList_;
};

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    // Lists the drives of the drive table, the current folder's drive chosen.
    explicit TDriveComboBox(QWidget* parent = nullptr);
    void refreshDrives();
    char drive() const;
    // Chooses a drive; a linked folder list moves to it.
    void setDrive(char letter);
    // The user's choice moves the linked folder list to that drive; the box
    // follows the list when it moves to another drive.
    void setDirList(TDirectoryListBox* list);

private:
    void selectLetter(char letter);
    QPointer<TDirectoryListBox> dirList_;
};
