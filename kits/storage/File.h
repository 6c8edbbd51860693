#pragma once

#include "DataIO.h"
#include "Node.h"

// Open modes, combined with |: one access mode and any of the flags.
enum {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_ACCESS_MODE_MASK = 0x0003,
	B_CREATE_FILE = 0x0100,      // create it when missing
	B_FAIL_IF_EXISTS = 0x0200,   // with B_CREATE_FILE: fail when it exists
	B_ERASE_FILE = 0x0400,       // empty it on opening
	B_OPEN_AT_END = 0x0800,      // every write goes to the end
};

// A plain file: its data as a BPositionIO and its attributes as a BNode.
class BFile : public BNode, public BPositionIO {
public:
	BFile();
	BFile(const BFile& file);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const char* path, uint32 openMode);
	BFile(const BDirectory* dir, const char* path, uint32 openMode);
	~BFile() override;

	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
	void Unset();

	bool IsReadable() const;
	bool IsWritable() const;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	BFile& operator=(const BFile& file);

private:
	status_t _OpenFile(const std::string& path, uint32 openMode);
	void _Written();

	uint32 fMode = 0;
	bool fDirty = false;
};
