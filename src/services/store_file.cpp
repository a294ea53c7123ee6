#include "services/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/owned.h"

namespace mivodesk_lib::store {
namespace {

Failure failure(std::string_view what, const std::string& name, std::string_view why) {
  return Failure{std::string(what) + " " + name + ": " + std::string(why)};
}

Failure failure(std::string_view what, const std::string& name, int error) {
  return failure(what, name, std::strerror(error));
}

// Whether JSON text nests arrays and objects deeper than `limit`. The values
// are copied and printed recursively, so a file nested without bound would
// overflow the stack; the text is scanned before it is parsed.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

constexpr std::string_view kTemporarySuffix = ".XXXXXX";

// mkdir -p with mode 0700 for every folder it makes.
int make_dirs(const std::filesystem::path& dir) {
  std::filesystem::path path;
  for (const auto& part : dir) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// The temporary file of a save begins with "." (so it never passes for a
// store, whose names may not) and is shortened so that it fits in a file name.
std::string temporary_prefix(const std::string& name) {
  constexpr std::size_t kMaxFileName = 255;
  const std::size_t room = kMaxFileName - 1 - kTemporarySuffix.size();
  return "." + name.substr(0, room);
}

std::size_t remove_stale_temporaries(const std::filesystem::path& dir, const std::string& name) {
  const std::string prefix = temporary_prefix(name) + ".";
  const std::size_t length = prefix.size() + kTemporarySuffix.size() - 1;
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) return 0;
  std::size_t removed = 0;
  for (const auto& entry : entries) {
    const std::string file = entry.path().filename().string();
    if (file.size() != length || !file.starts_with(prefix)) continue;
    // Only what a save makes: a plain file, never a folder someone put there.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

Result<nlohmann::json> read_store_file(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path file = dir / name;
  // Without blocking, so that a FIFO planted in place of the file cannot hold
  // the caller until a writer comes; it is refused below.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return nlohmann::json::object();
    return failure("cannot read store", name, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure("cannot read store", name, errno);
  if (!S_ISREG(info.st_mode)) return failure("cannot read store", name, "not a regular file");
  std::string text;
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure("cannot read store", name, errno);
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  nlohmann::json value = nests_deeper_than(text, kMaxStoreDepth)
                             ? nlohmann::json(nlohmann::json::value_t::discarded)
                             : nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) {
    return Failure{
        "store " + name +
        " is damaged (its file does not hold a JSON object); the file was left as it is"};
  }
  return value;
}

Result<void> write_file_atomically(const std::filesystem::path& dir, const std::string& name,
                                   std::string_view bytes,
                                   const std::function<void()>& before_rename) {
  if (int error = make_dirs(dir); error != 0) return failure("cannot save store", name, error);
  std::string temp_path = (dir / (temporary_prefix(name) + std::string(kTemporarySuffix))).string();
  std::vector<char> temp(temp_path.begin(), temp_path.end());
  temp.push_back('\0');
  UniqueFd file(::mkstemp(temp.data()));
  if (file.get() < 0) return failure("cannot save store", name, errno);
  const std::string final_path = (dir / name).string();

  int error = 0;
  if (!write_all(file.get(), bytes)) {
    error = errno != 0 ? errno : EIO;
  } else if (::fsync(file.get()) != 0 || file.close() != 0) {
    error = errno;
  }
  if (error == 0) {
    if (before_rename) before_rename();
    if (::rename(temp.data(), final_path.c_str()) != 0) error = errno;
  }
  if (error != 0) {
    ::unlink(temp.data());
    return failure("cannot save store", name, error);
  }
  // The rename is durable only once the folder's entry has reached the disk.
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

}  // namespace mivodesk_lib::store
