// Swap storage: the descriptor of one computation's swap storage and the
// logical swap files it makes. Both are abstract; the Raid-File storage
// (raid/) is the concrete one.
//
// A swap file is addressed by byte offset. A strided transfer moves `count`
// elements of `block` bytes: element k lies in the file at
// offset + k * stride and in memory at buffer + k * block (memory is dense).
// A plain transfer is the strided one with stride = block = bytes, count 1.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include "platform/memory/allocators.h"
#include "platform/types.h"

namespace kzp {

class SwapFile;

// The smallest minimum I/O size a computation or a test uses.
constexpr u64_t MIN_IO_FLOOR = 4096;

// The minimum I/O size a request for that many bytes stands for in the I/O
// analysis, the same wherever it is set (its "-minIO" and its screen): at
// least MIN_IO_FLOOR. A request beyond BYTE_SIZE_LIMIT is refused with the
// command line's words ("Invalid minimum I/O size: ...") and bytes is left as
// it was; an empty text when it was taken.
std::string normalise_min_io(u64_t& bytes);

// The largest minimum I/O size of a computation over swap files: its
// checkpoint holds the size, and a resume takes none larger.
constexpr u64_t SWAP_MIN_IO_LIMIT = u64_t(1) << 40;

// The minimum I/O size of a computation over swap files (Swap Mode, Test Swap
// Multiply), one rule for "-minIO", the settings screens and the resume:
// normalise_min_io's, and refused in the same words beyond SWAP_MIN_IO_LIMIT,
// where a run would start and checkpoint but never resume. Within it the
// global size (times the groups and a group's data paths) fits in 64 bits
// whatever the configuration (raid_layout.cpp), so no path set later can make
// a size taken here one the resume refuses.
std::string normalise_swap_min_io(u64_t& bytes);

class SwapDescriptor {
 public:
  // Smallest transfer, in bytes, that callers should issue against a swap
  // file as a whole, and on one underlying path.
  u64_t min_io_logical = 262144;
  u64_t min_io_physical = 262144;
  // The swap files that exist now, not owned; listed in this order.
  std::set<SwapFile*> live_files;
  u64_t bytes_current = 0;  // sum of the sizes of the live files
  u64_t bytes_peak = 0;
  u64_t bytes_read = 0;  // bytes requested by all reads (strided: count x block)
  u64_t bytes_written = 0;

  SwapDescriptor() = default;
  SwapDescriptor(const SwapDescriptor&) = delete;
  SwapDescriptor& operator=(const SwapDescriptor&) = delete;
  // With files still live: prints "Attempting to destroy a SwapDescriptor with
  // active allocations." and their list; the files are not touched.
  virtual ~SwapDescriptor();

  virtual void set_buffer_size(u64_t bytes_per_path) {}
  virtual u64_t get_buffer_size() const { return 0; }
  // Returns whether the descriptor is ready for files.
  virtual bool allocate_buffers(BasicAllocator* allocator) = 0;
  // A swap file over existing disk files of that name (a saved checkpoint
  // object), or over new ones.
  virtual std::unique_ptr<SwapFile> open_file(u64_t bytes, const std::string& name) = 0;
  virtual std::unique_ptr<SwapFile> create_file(u64_t bytes, const std::string& name) = 0;
  virtual void set_min_io(u64_t bytes);
  virtual bool is_valid() const { return true; }
  // The configuration, for a computation that needs this many bytes.
  virtual void print(u64_t bytes) const {}
  // Returns an error text, or null on success.
  virtual const char* reset_default() = 0;
  virtual u64_t configure(u64_t bytes) { return 0; }

  // Registration, done by every swap file's construction and destruction.
  // A name that a live file already has is refused (kz_exception "A swap file
  // of this name is already in use.", printed and thrown): two live files of
  // one name would share their disk files.
  u64_t register_file(SwapFile* file);
  u64_t unregister_file(SwapFile* file);
  // The live file of that name, or null.
  SwapFile* find_live(const std::string& name) const;
  // Moves a live file's registration to its new name; refused like a
  // registration when another live file has that name.
  void rename_live(SwapFile* file, const std::string& new_name);

  void add_bytes_read(u64_t bytes) { bytes_read += bytes; }
  void add_bytes_written(u64_t bytes) { bytes_written += bytes; }

  // A new swap file of bytes, n 64-bit or n 32-bit words; an empty name
  // gives the default name. The caller owns the result.
  std::unique_ptr<SwapFile> make_swapfile(u64_t bytes, const std::string& name = std::string());
  std::unique_ptr<SwapFile> make_swapfile_u64(u64_t n, const std::string& name = std::string());
  std::unique_ptr<SwapFile> make_swapfile_u32(u64_t n, const std::string& name = std::string());

  // Reads bytes_peak, bytes_read and bytes_written back from checkpoint text
  // (one value line each); bytes_current is rebuilt as files reopen.
  void load_counters(const char*& cursor);
  void print_allocations() const;
  void print_line(u64_t bytes) const;

 private:
  std::map<std::string, SwapFile*> names_;
};

class SwapFile {
 public:
  SwapDescriptor* descriptor;  // not owned
  std::string name;
  const u64_t size;

  // An empty name takes the default name. Registers with the descriptor.
  SwapFile(SwapDescriptor* descriptor, u64_t size, const std::string& name);
  SwapFile(const SwapFile&) = delete;
  SwapFile& operator=(const SwapFile&) = delete;
  // Unregisters from the descriptor.
  virtual ~SwapFile();

  virtual void print_name() const;
  // The base stores the new name (and moves the registration).
  virtual void rename(const std::string& new_name, bool read_only);
  virtual void read(u64_t offset, u64_t bytes, void* buffer) = 0;
  virtual void write(u64_t offset, u64_t bytes, const void* buffer) = 0;
  virtual void read_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, void* buffer) = 0;
  virtual void write_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, const void* buffer) = 0;
  // The disk files stay when this object is destroyed (a checkpoint's data
  // that a later start reopens). The base has no disk files.
  virtual void keep_files() {}
  // Makes the data durable on disk; the base has nothing to do.
  virtual bool sync() { return true; }

  // "kqr_" + 16 lower-case hexadecimal digits of the value + ".sf".
  static std::string default_name(u64_t value);

 protected:
  // The checks of every concrete transfer, made before anything is counted or
  // moved: "Attempted to read beyond end of swapfile." / "Attempted to write
  // beyond end of swapfile." (printed and thrown).
  void check_read(u64_t offset, u64_t bytes) const;
  void check_write(u64_t offset, u64_t bytes) const;
  void check_read_strided(u64_t offset, u64_t stride, u64_t count, u64_t block) const;
  void check_write_strided(u64_t offset, u64_t stride, u64_t count, u64_t block) const;
};

// A position in a swap file: the word stream routines take it by value and
// advance the offset as they go.
struct SwapRef {
  SwapFile* file = nullptr;
  u64_t offset = 0;
};

// A swap file seen from a base offset.
class SwapFileView {
 public:
  SwapFile* file = nullptr;
  u64_t base = 0;

  SwapFileView() = default;
  SwapFileView(SwapFile* f, u64_t b) : file(f), base(b) {}

  void read(u64_t offset, u64_t bytes, void* buffer) const { file->read(base + offset, bytes, buffer); }
  void write(u64_t offset, u64_t bytes, const void* buffer) const { file->write(base + offset, bytes, buffer); }
  void read_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, void* buffer) const {
    file->read_strided(base + offset, stride, count, block, buffer);
  }
  void write_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, const void* buffer) const {
    file->write_strided(base + offset, stride, count, block, buffer);
  }

  // Windows over a zero-padded range. The bytes of logical positions [lo, hi)
  // are stored from the base (position lo at the base); the request covers
  // [pos, pos + n). Reading gives zeros outside the window; writing stores
  // only the part inside it.
  void read_window(u64_t lo, u64_t hi, u64_t pos, u64_t n, void* buffer) const;
  void write_window(u64_t lo, u64_t hi, u64_t pos, u64_t n, const void* buffer) const;
  // The strided form over the window [0, length): whole elements in one
  // strided read, the element the window cuts in one plain read, zeros for
  // the rest of the count x block output bytes.
  void read_strided_window(u64_t length, u64_t pos, u64_t stride, u64_t count, u64_t block, void* buffer) const;
};

}  // namespace kzp
