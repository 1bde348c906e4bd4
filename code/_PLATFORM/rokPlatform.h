// rokPlatform.h: the Windows services the framework calls, under their Windows names.
// On Windows this is <windows.h> itself. Elsewhere it declares a small layer of our own with
// the same names and the behaviour the framework relies on: moveable zero-filled global
// memory blocks, an existence test for files, the local time, and a file copy. Besides, on
// every system, the replacement of a file's whole text that Save uses.
// The layer owns the blocks it hands out until GlobalFree; it never prints anything.
#ifndef ROK_PLATFORM_H
#define ROK_PLATFORM_H

#if defined(_WIN32)
#include <windows.h>
#if defined(ROK_PLATFORM_SEAMS) && !defined(ROK_PLATFORM_LAYER)
// Test builds reach the system's allocation and clock through the seams of rokPlatformSeams.h.
HGLOBAL rokPlatform_GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID rokPlatform_GlobalLock(HGLOBAL handle);
BOOL rokPlatform_MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);
void rokPlatform_GetLocalTime(SYSTEMTIME* time);
#define GlobalAlloc rokPlatform_GlobalAlloc
#define GlobalLock rokPlatform_GlobalLock
#define MoveFileExA rokPlatform_MoveFileExA
#define GetLocalTime rokPlatform_GetLocalTime
#endif
#else

#include <cstddef>
#include <cstdint>

typedef void* HGLOBAL;
typedef unsigned int UINT;
typedef std::size_t SIZE_T;
typedef int BOOL;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef const char* LPCSTR;

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;  // this process may not write the file
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;  // anything neither a regular file nor a directory
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
constexpr std::size_t MAX_PATH = 260;
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// A zero-filled block when GMEM_ZEROINIT is given; null handle when no memory is left.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address; null for a null or unknown handle.
void* GlobalLock(HGLOBAL handle);
// The handle of the block at an address that GlobalLock returned; null for any other address,
// which is never read.
HGLOBAL GlobalHandle(const void* address);
// TRUE while the block stays locked, FALSE once its lock count reaches zero.
BOOL GlobalUnlock(HGLOBAL handle);
// Null on success; the handle itself when it was not a block of this layer.
HGLOBAL GlobalFree(HGLOBAL handle);

// INVALID_FILE_ATTRIBUTES when nothing exists at path; else a directory, a regular file
// (FILE_ATTRIBUTE_NORMAL) or anything else (FILE_ATTRIBUTE_DEVICE). Links are followed. A
// regular file that this process may not open for writing also has FILE_ATTRIBUTE_READONLY.
DWORD GetFileAttributesA(LPCSTR path);
// The local date and time.
void GetLocalTime(SYSTEMTIME* time);
// Copies a regular file, nothing else; overwrites the target unless failIfExists. The target
// is replaced only by a whole copy: a failed copy leaves it as it was. The copy is written to
// .NAME.save beside the target, with the source's permission bits, as rokPlatform_ReplaceText
// writes (a leftover of an interrupted copy removed, one being written left alone). Nonzero
// on success.
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists);
// Renames a file; MOVEFILE_REPLACE_EXISTING replaces the target at once. With
// MOVEFILE_WRITE_THROUGH the new name reaches the disk too: the target's folder is synced once
// the rename is done (what the caller wants on the disk must be flushed before). Nonzero on
// success.
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);
// Removes a file. Nonzero on success.
BOOL DeleteFileA(LPCSTR path);
// Makes a new empty file of a name no other file has, PREFIX and six characters, in folder,
// and writes its path into out (which holds the folder's length + MAX_PATH bytes). The file's
// name, not its number, makes it unique, so unique must be 0. Nonzero on success.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, char* out);

#endif  // !_WIN32

#include <cstddef>

// Our own, on every system: a block of bytes from the C heap, released with std::free or grown
// with rokPlatform_Reallocate (which keeps the block when it fails); null when no memory is
// left. The test builds' failure plan counts each as an allocation.
void* rokPlatform_Allocate(std::size_t bytes);
void* rokPlatform_Reallocate(void* block, std::size_t bytes);
// Our own, on every system: replaces the whole text of the file at path by the size bytes at
// text, in one write, and answers 1 once the file holds them, else 0. A file that exists must
// be a regular file this process may write (its own access), or nothing is done. The text goes
// to .NAME.save beside the file (NAME its file name), written, flushed to the disk, renamed
// over it, and the folder's new entry flushed too: a failure leaves the previous file as it
// was. The new file keeps the old one's permission bits and, where this process may set
// them, its owner and group (on Windows its hidden, system and archive attributes). A
// symbolic link stays a link: the file it names is replaced. A .NAME.save that no process
// holds is the leftover of an interrupted save and is removed; one that another process is
// writing now is left alone, and the save answers 0. Where no rename can be done (a folder this
// process may not write; on Windows a file another program holds open without share-delete,
// or a link) the file itself is opened for writing and written, which a failed write leaves
// cut. Never prints.
int rokPlatform_ReplaceText(const char* path, const char* text, std::size_t size);

#endif  // ROK_PLATFORM_H
