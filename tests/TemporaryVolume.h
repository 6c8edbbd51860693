#pragma once

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Volume.h"

// A fresh volume for one test: a temporary folder that $QUILLBROOK_BOOT points
// at while the object lives. The storage kit is reset on both ends, so several
// volumes can follow each other in one process. The folder is made under base,
// else $QB_TEST_TMPDIR (the build tree, ext4), else $TMPDIR or /tmp.
class TemporaryVolume {
public:
	explicit TemporaryVolume(const char* base = nullptr)
	{
		const char* previous = getenv("QUILLBROOK_BOOT");
		fHadPrevious = previous != nullptr;
		if (fHadPrevious)
			fPrevious = previous;
		std::string parent = base != nullptr ? base : _DefaultBase();
		mkdir(parent.c_str(), 0755);
		std::string pattern = parent + "/volume-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr) {
			perror("TemporaryVolume: mkdtemp");
			abort();
		}
		char* resolved = realpath(pattern.c_str(), nullptr);
		fRoot = resolved != nullptr ? resolved : pattern;
		free(resolved);
		BPrivate::reset_storage_for_tests();
		setenv("QUILLBROOK_BOOT", fRoot.c_str(), 1);
	}

	~TemporaryVolume()
	{
		BPrivate::reset_storage_for_tests();
		nftw(fRoot.c_str(), _Remove, 16, FTW_DEPTH | FTW_PHYS);
		if (fHadPrevious)
			setenv("QUILLBROOK_BOOT", fPrevious.c_str(), 1);
		else
			unsetenv("QUILLBROOK_BOOT");
	}

	TemporaryVolume(const TemporaryVolume&) = delete;
	TemporaryVolume& operator=(const TemporaryVolume&) = delete;

	// The real folder behind "/boot".
	const std::string& Root() const { return fRoot; }
	// The real path of a "/boot/..." path.
	std::string Real(const std::string& bootPath) const
	{
		if (bootPath.compare(0, 5, "/boot") == 0)
			return fRoot + bootPath.substr(5);
		return bootPath;
	}

private:
	static std::string _DefaultBase()
	{
		if (const char* dir = getenv("QB_TEST_TMPDIR"))
			return dir;
		if (const char* dir = getenv("TMPDIR"))
			return dir;
		return "/tmp";
	}

	static int _Remove(const char* path, const struct stat*, int, struct FTW*)
	{
		remove(path);
		return 0;
	}

	std::string fRoot;
	std::string fPrevious;
	bool fHadPrevious = false;
};
