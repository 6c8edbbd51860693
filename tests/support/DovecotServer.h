#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// A private Dovecot (POP3 and IMAP4) on 127.0.0.1 for the tests and the
// benchmarks: its own configuration, users, maildirs, sockets and log in a
// fresh temporary folder, on free high ports, with plaintext logins allowed,
// no delay after a failed login and POP3 UIDLs that are the maildir file
// names. Works as root (the mail belongs to "nobody") and as an ordinary
// user. The server dies with the thread that started it (start it from the
// test's main thread), and Stop (or the destructor) ends it and removes the
// folder.
//
//	DovecotServer server;
//	ASSERT_TRUE(server.Start(&error)) << error;
//	server.AddUser("alice", "secret");
//	server.Deliver("alice", "1.msg", "From: ...\r\n\r\nHello\r\n");
//	... connect to 127.0.0.1:server.Pop3Port() ...
class DovecotServer {
public:
	DovecotServer() = default;
	~DovecotServer() { Stop(); }
	DovecotServer(const DovecotServer&) = delete;
	DovecotServer& operator=(const DovecotServer&) = delete;

	// Starts the server and waits until both ports greet. False, with the
	// reason in *error, when it cannot.
	bool Start(std::string* error = nullptr)
	{
		std::string reason;
		if (fPid > 0)
			return true;
		if (access(kDovecot, X_OK) != 0)
			return _Fail(error, std::string(kDovecot) + " is not installed");
		char pattern[] = "/tmp/qb-dovecot.XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			return _Fail(error, "mkdtemp failed");
		fDirectory = pattern;
		chmod(fDirectory.c_str(), 0755);
		mkdir((fDirectory + "/mail").c_str(), 0755);
		_OwnByMailUser(fDirectory + "/mail");
		if (!_WriteFile(fDirectory + "/passwd", _Passwd()))
			return _Fail(error, "cannot write the users file");
		for (const auto& user : fUsers) {
			if (!_MakeMaildir(user.first))
				return _Fail(error, "cannot make the maildir of " + user.first);
		}

		// A port that was free a moment ago may be taken by the time the
		// server binds it (it then exits at once): try again on others.
		for (int attempt = 0; attempt < 5; attempt++) {
			fPop3Port = _FreePort();
			fImapPort = _FreePort();
			if (!_WriteFile(fDirectory + "/dovecot.conf", _Configuration()))
				return _Fail(error, "cannot write the configuration");
			if (!_Spawn(&reason))
				return _Fail(error, reason);
			if (_WaitUntilReady(&reason))
				return true;
			_Terminate();
		}
		return _Fail(error, reason + "\n" + Log());
	}

	void Stop()
	{
		_Terminate();
		if (!fDirectory.empty()) {
			nftw(fDirectory.c_str(), _Remove, 16, FTW_DEPTH | FTW_PHYS);
			fDirectory.clear();
		}
	}

	bool IsRunning() const { return fPid > 0; }
	uint16_t Pop3Port() const { return fPop3Port; }
	uint16_t ImapPort() const { return fImapPort; }
	const std::string& Directory() const { return fDirectory; }

	// Adds or replaces a user; the server reads the file again on its own.
	bool AddUser(const std::string& user, const std::string& password)
	{
		for (auto& entry : fUsers) {
			if (entry.first == user) {
				entry.second = password;
				return _WriteFile(fDirectory + "/passwd", _Passwd()) && _MakeMaildir(user);
			}
		}
		fUsers.emplace_back(user, password);
		if (fDirectory.empty())
			return true;
		return _WriteFile(fDirectory + "/passwd", _Passwd()) && _MakeMaildir(user);
	}

	std::string Maildir(const std::string& user) const
	{
		return fDirectory + "/mail/" + user + "/Maildir";
	}

	// Puts a message into the user's maildir as new mail: written into tmp/
	// and renamed into new/, so the server never sees half of it. The file
	// name is the message's POP3 UIDL; messages are numbered in name order.
	bool Deliver(const std::string& user, const std::string& fileName, const std::string& text)
	{
		if (!_MakeMaildir(user))
			return false;
		std::string temporary = Maildir(user) + "/tmp/" + fileName;
		if (!_WriteFile(temporary, text))
			return false;
		_OwnByMailUser(temporary);
		return rename(temporary.c_str(), (Maildir(user) + "/new/" + fileName).c_str()) == 0;
	}

	// The UIDLs (file names without the maildir flags) of the user's
	// messages, sorted.
	std::vector<std::string> Messages(const std::string& user) const
	{
		std::vector<std::string> names;
		for (const char* folder : {"/new", "/cur"}) {
			DIR* dir = opendir((Maildir(user) + folder).c_str());
			if (dir == nullptr)
				continue;
			while (dirent* entry = readdir(dir)) {
				if (entry->d_name[0] == '.')
					continue;
				std::string name = entry->d_name;
				names.push_back(name.substr(0, name.find(':')));
			}
			closedir(dir);
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	std::string Log() const
	{
		std::string text;
		FILE* file = fopen((fDirectory + "/dovecot.log").c_str(), "r");
		if (file == nullptr)
			return text;
		char buffer[4096];
		size_t read;
		while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
			text.append(buffer, read);
		fclose(file);
		return text;
	}

private:
	static constexpr const char* kDovecot = "/usr/sbin/dovecot";

	static bool _Fail(std::string* error, const std::string& reason)
	{
		if (error != nullptr)
			*error = "Dovecot: " + reason;
		return false;
	}

	static bool _WriteFile(const std::string& path, const std::string& text)
	{
		FILE* file = fopen(path.c_str(), "w");
		if (file == nullptr)
			return false;
		bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
		return fclose(file) == 0 && ok;
	}

	static int _Remove(const char* path, const struct stat*, int, struct FTW*)
	{
		remove(path);
		return 0;
	}

	static uint16_t _FreePort()
	{
		int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		bind(s, (sockaddr*)&address, length);
		getsockname(s, (sockaddr*)&address, &length);
		close(s);
		return ntohs(address.sin_port);
	}

	static bool _IsRoot() { return geteuid() == 0; }

	// Mail is owned by "nobody" under root (Dovecot refuses uid 0), by the
	// running user otherwise.
	static uid_t _MailUid() { return _IsRoot() ? 65534 : getuid(); }
	static gid_t _MailGid() { return _IsRoot() ? 65534 : getgid(); }

	static void _OwnByMailUser(const std::string& path)
	{
		if (_IsRoot() && chown(path.c_str(), _MailUid(), _MailGid()) != 0)
			perror("DovecotServer: chown");
	}

	bool _MakeMaildir(const std::string& user)
	{
		std::string home = fDirectory + "/mail/" + user;
		for (const std::string& path : {home, home + "/Maildir", home + "/Maildir/tmp",
				home + "/Maildir/new", home + "/Maildir/cur"}) {
			if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
				return false;
			_OwnByMailUser(path);
		}
		return true;
	}

	std::string _Passwd() const
	{
		std::string text;
		for (const auto& user : fUsers)
			text += user.first + ":{PLAIN}" + user.second + "::::::\n";
		return text;
	}

	std::string _Configuration() const
	{
		const std::string& d = fDirectory;
		std::string text;
		text += "protocols = pop3 imap\n";
		text += "listen = 127.0.0.1\n";
		text += "base_dir = " + d + "/run\n";
		text += "state_dir = " + d + "/state\n";
		text += "log_path = " + d + "/dovecot.log\n";
		text += "info_log_path = " + d + "/dovecot.log\n";
		text += "ssl = no\n";
		text += "disable_plaintext_auth = no\n";
		text += "auth_mechanisms = plain login\n";
		text += "auth_failure_delay = 0\n";
		text += "mail_max_userip_connections = 100\n";
		text += "mail_location = maildir:~/Maildir\n";
		text += "pop3_uidl_format = %f\n";
		text += "first_valid_uid = 1\n";
		text += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u "
			+ d + "/passwd\n}\n";
		text += "userdb {\n  driver = static\n  args = uid=" + std::to_string(_MailUid())
			+ " gid=" + std::to_string(_MailGid()) + " home=" + d + "/mail/%u\n}\n";
		std::string chroot;
		if (!_IsRoot()) {
			std::string me = _UserName();
			text += "default_login_user = " + me + "\n";
			text += "default_internal_user = " + me + "\n";
			text += "default_internal_group = " + _GroupName() + "\n";
			chroot = "  chroot =\n";
		}
		// A failed login must not slow down the logins after it.
		text += "service anvil {\n" + chroot
			+ "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
		text += "service pop3-login {\n" + chroot + "  inet_listener pop3 {\n    port = "
			+ std::to_string(fPop3Port) + "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n";
		text += "service imap-login {\n" + chroot + "  inet_listener imap {\n    port = "
			+ std::to_string(fImapPort) + "\n  }\n  inet_listener imaps {\n    port = 0\n  }\n}\n";
		return text;
	}

	static std::string _UserName()
	{
		passwd* entry = getpwuid(getuid());
		return entry != nullptr ? entry->pw_name : std::to_string(getuid());
	}

	static std::string _GroupName()
	{
		group* entry = getgrgid(getgid());
		return entry != nullptr ? entry->gr_name : std::to_string(getgid());
	}

	bool _Spawn(std::string* reason)
	{
		std::string configuration = fDirectory + "/dovecot.conf";
		pid_t parent = getpid();
		pid_t pid = fork();
		if (pid < 0) {
			*reason = "fork failed";
			return false;
		}
		if (pid == 0) {
			// Dies with the test that started it, however that ends.
			prctl(PR_SET_PDEATHSIG, SIGTERM);
			if (getppid() != parent)
				_exit(1);
			// A group of its own, so that Stop reaches every process at once.
			setpgid(0, 0);
			int null = open("/dev/null", O_RDWR);
			if (null >= 0) {
				dup2(null, 0);
				dup2(null, 1);
			}
			execl(kDovecot, "dovecot", "-F", "-c", configuration.c_str(), (char*)nullptr);
			_exit(127);
		}
		fPid = pid;
		return true;
	}

	bool _WaitUntilReady(std::string* reason)
	{
		struct timespec start;
		clock_gettime(CLOCK_MONOTONIC, &start);
		bool pop3 = false;
		bool imap = false;
		for (;;) {
			int status;
			if (waitpid(fPid, &status, WNOHANG) == fPid) {
				fPid = -1;
				*reason = "the server exited with status "
					+ std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
				return false;
			}
			if (!pop3)
				pop3 = _Greets(fPop3Port, "+OK");
			if (!imap)
				imap = _Greets(fImapPort, "* OK");
			if (pop3 && imap)
				return true;
			struct timespec now;
			clock_gettime(CLOCK_MONOTONIC, &now);
			if (now.tv_sec - start.tv_sec > 10) {
				*reason = "the server did not greet within 10 s";
				return false;
			}
			usleep(5000);
		}
	}

	static bool _Greets(uint16_t port, const char* greeting)
	{
		int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		address.sin_port = htons(port);
		bool greeted = false;
		if (connect(s, (sockaddr*)&address, sizeof(address)) == 0) {
			char buffer[256] = {};
			size_t length = 0;
			while (length < sizeof(buffer) - 1 && memchr(buffer, '\n', length) == nullptr) {
				pollfd wait = {s, POLLIN, 0};
				if (poll(&wait, 1, 2000) <= 0)
					break;
				ssize_t received = recv(s, buffer + length, sizeof(buffer) - 1 - length, 0);
				if (received <= 0)
					break;
				length += received;
			}
			greeted = strncmp(buffer, greeting, strlen(greeting)) == 0;
		}
		close(s);
		return greeted;
	}

	void _Terminate()
	{
		if (fPid <= 0)
			return;
		// The whole group at once: the master alone waits a second for its
		// children.
		kill(-fPid, SIGTERM);
		kill(fPid, SIGTERM);
		int status;
		while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
		}
		fPid = -1;
	}

	std::string fDirectory;
	std::vector<std::pair<std::string, std::string>> fUsers;
	pid_t fPid = -1;
	uint16_t fPop3Port = 0;
	uint16_t fImapPort = 0;
};
