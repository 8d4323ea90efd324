#include "digits/viewer/digit_viewer.h"
#include <sys/stat.h>
#include <algorithm>
#include <exception>
#include "digits/digit_errors.h"
#include "digits/digit_kernels.h"
#include "digits/digit_text.h"
#include "digits/kqd_format.h"
#include "digits/kqd_writer.h"
#include "digits/text_writer.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"
#include "platform/text.h"

namespace kzp {

namespace {

// The readers' and writers' buffers. The digits move in chunks of 4 MiB
// through one buffer of that size: a chunk stays in the processor's cache
// from the read that fills it to the write that empties it, which makes a
// stream nearly twice as fast as chunks of 64 MiB. The progress line is
// redrawn once per 64 Mi digits.
constexpr upL_t STREAM_BYTES = 0x4000000;
constexpr upL_t CHUNK_DIGITS = 0x400000;
constexpr u64_t PROGRESS_EVERY = 0x4000000;
constexpr u64_t MAX_VIEW = 100000;
constexpr u64_t MIN_COMPRESS = 1000000;

const char* const NOT_ACCESSIBLE = "This range of digits is not accessible.";

// The streaming buffer of one writing action.
class StreamBuffer {
 public:
  StreamBuffer() : data((u8_t*)plain_aligned_malloc(CHUNK_DIGITS, 64)) {
    if (data == nullptr) allocation_failure("Unable to allocate the streaming buffer.", CHUNK_DIGITS);
  }
  ~StreamBuffer() { plain_aligned_free(data); }
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;
  u8_t* const data;
};

void print_progress(u64_t written) {
  clear_progress_line();
  Console::print("Streaming:  ");
  Console::print_commas(written);
  Console::print("  digits written");
}

// Moves the digits first .. first + count - 1 from the reader to the writer in
// chunks and completes the files. A failure on the way (a damaged source, a
// full disk) leaves no output behind: the writer deletes every file it wrote
// (and the folder it made for them), says so, and the failure goes on to the
// caller.
void stream_digits(DigitReader& reader, u64_t first, u64_t count, DigitWriter& writer, const std::string& what) {
  StreamBuffer buffer;
  Console::newline();
  try {
    for (u64_t done = 0; done < count;) {
      const upL_t c = (upL_t)std::min<u64_t>(count - done, CHUNK_DIGITS);
      reader.read(first + done, buffer.data, c);
      writer.write(buffer.data, c);
      done += c;
      if (done % PROGRESS_EVERY < c || done == count) print_progress(done);
    }
    writer.complete();
  } catch (...) {
    const bool text = dynamic_cast<TextWriter*>(&writer) != nullptr;
    const bool began = text || static_cast<KQDWriter&>(writer).began();
    writer.remove_files();
    if (text)
      print_error("The action did not complete. The unfinished text file has been deleted: " + what);
    else if (!began)
      print_error("The action did not complete. No file was written in " + what + ".");
    else
      print_error("The action did not complete. The unfinished files have been deleted from " + what + ".");
    throw;
  }
}

// The largest T the Part's prompts allow for a starting digit s: T - s + 1.
u64_t rest_from(u64_t limit, u64_t s) { return limit - s + 1; }

bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.empty() ? "." : a.c_str(), &sa) != 0) return false;
  if (::stat(b.empty() ? "." : b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Only the folder named after the digits is made in a destination: the
// destination itself must be a folder that exists.
bool destination_exists(const std::string& folder) {
  struct stat st;
  if (folder.empty() || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  print_error("This destination folder does not exist: \"" + folder + "\"");
  return false;
}

std::string read_folder() {
  Console::println("\nEnter the destination path (SPACE for default):");
  std::string folder = Console::read_line('T');
  if (!folder.empty() && folder[0] == ' ') folder.clear();
  return folder;
}

void print_option(const char* number, const char* text, char number_colour) {
  Console::print(number, number_colour);
  Console::println(text, 'G');
}

// A menu's choice from 0 to last. The hash (2) is offered for decimal digits
// only: for hexadecimal digits it is asked again, as a number out of range is.
u64_t read_offered_choice(const DigitReader& reader, u64_t last) {
  for (;;) {
    const u64_t choice = Console::read_int_range("option: ", 0, last, 'T');
    if (choice != 2 || reader.get_radix() == 10) return choice;
  }
}

}  // namespace

u64_t viewer_digit_limit(const DigitReader& reader) {
  const u64_t total = reader.get_digits();
  return total == 0 ? ~(u64_t)0 : total;
}

std::string viewer_text_path(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.compare(dot, std::string::npos, ".txt") != 0) return path + ".txt";
  return path;
}

void clear_progress_line() { Console::print("\r" + std::string(79, ' ') + "\r"); }

void viewer_add_search_path(KQDReader& reader, const std::string& path) { reader.add_search_path(path); }

void viewer_print_search_paths(const KQDReader& reader) {
  for (const std::string& path : reader.search_paths()) Console::println("    " + path, 'Y');
}

bool digit_viewer() {
  Console::println("\n\n");
  Console::println("tarnex Digit Viewer v2.3.306", 'G');
  Console::println();
  Console::println("Enter the path of the file (include .txt or .kqd extensions):", 'w');
  const std::string path = Console::read_line('T');
  std::unique_ptr<DigitReader> reader = open_digit_reader(path, false, STREAM_BYTES);
  if (std::string(reader->extension()) == "kqd") return viewer_compressed_menu(static_cast<KQDReader&>(*reader));
  return viewer_text_menu(*reader);
}

bool viewer_compressed_menu(KQDReader& reader) {
  for (;;) {
    Console::println("\n\nCompressed Digit File\n");
    Console::println("Digits Found:");
    if (reader.get_digits() != 0)
      Console::println_commas(reader.get_digits(), 'G');
    else
      Console::println("Unknown - Extended File Format", 'G');
    Console::println();
    Console::println("First Digits:", 'w');
    Console::println(reader.get_first_digits(64), 'Y');
    Console::println();
    Console::println("Digits per File:", 'w');
    Console::println_commas(reader.digits_per_file(), 'Y');
    Console::println();
    Console::println("Search paths:", 'w');
    viewer_print_search_paths(reader);
    Console::println();
    Console::println("What would you like to do?\n", 'w');
    print_option("  0     ", "View a small range of digits.", ' ');
    print_option("  1     ", "Count up the # of instances of each digit.", 'w');
    if (reader.get_radix() == 10) print_option("  2     ", "Compute hash: Floor(x * 10^digits) mod (2^61 - 1)", 'w');
    print_option("  3     ", "Decompress a range of digits to a text file.", 'w');
    print_option("  4     ", "Recompress a range of digits to one or more .kqd files.", 'w');
    Console::println("        (Advanced - Don't use unless you know what you're doing...)", 'Y');
    Console::println();
    Console::print("  5     ", 'w');
    Console::print("Add search directory.", 'G');
    Console::println(" (if .kqd files are in multiple paths)", 'Y');
    Console::println("\nEnter your choice:", 'w');

    switch (read_offered_choice(reader, 5)) {
      case 0: return viewer_view_digits(reader);
      case 1: return viewer_count_digits(reader);
      case 2: return viewer_hash_digits(reader);
      case 3: return viewer_decompress(reader);
      case 4: return viewer_recompress(reader);
      default:
        Console::println("\nEnter directory:");
        viewer_add_search_path(reader, Console::read_line('T'));
        break;
    }
  }
}

bool viewer_text_menu(DigitReader& reader) {
  Console::println("\n\nText File\n");
  Console::print("Total Digits after decimal place: ");
  Console::println_commas(reader.get_digits(), 'G');
  Console::println();
  Console::println("First Digits:", 'w');
  Console::println(reader.get_first_digits(50), 'Y');
  Console::println("\n");
  Console::println("What would you like to do?\n", 'w');
  print_option("  0     ", "View a small range of digits.", ' ');
  print_option("  1     ", "Count up the # of instances of each digit.", 'w');
  if (reader.get_radix() == 10) print_option("  2     ", "Compute hash: Floor(x * 10^digits) mod (2^61 - 1)", 'w');
  print_option("  3     ", "Compress the digits into one or more .kqd file.", 'w');
  Console::println("\nEnter your choice:", 'w');

  const u64_t choice = read_offered_choice(reader, 3);
  Console::newline();
  switch (choice) {
    case 0: return viewer_view_digits(reader);
    case 1: return viewer_count_digits(reader);
    case 2: return viewer_hash_digits(reader);
    default: return viewer_compress(reader);
  }
}

bool viewer_view_digits(DigitReader& reader) {
  Console::println("\n\nView a Range of Digits\n");
  Console::println();
  const u64_t T = viewer_digit_limit(reader);
  const u64_t s = Console::read_int_range("Starting Digit: ", 1, T, 'T');
  Console::println();
  u64_t k = Console::read_int_range("Digits to View: ", 1, std::min(MAX_VIEW, rest_from(T, s)), 'T');
  Console::println();
  if (!reader.check_range(s - 1, s - 1 + k)) {
    Console::print(NOT_ACCESSIBLE);
    return false;
  }
  // The range check may have learnt the total of a compressed set: the range
  // is trimmed to it before anything is read.
  const u64_t total = reader.get_digits();
  if (total != 0) {
    if (s - 1 >= total) {
      Console::print("No digits to view.");
      return false;
    }
    k = std::min(k, total - (s - 1));
  }
  // Read as values, as count, hash and compress read: a text file's bytes
  // pass the same check ("Invalid Digit: "), and only digits are shown.
  reader.set_raw_mode(true);
  std::string text((upL_t)k, '-');
  reader.read(s - 1, (u8_t*)&text[0], (upL_t)k);
  if (reader.get_radix() == 16)
    hex_values_to_chars((u8_t*)&text[0], (upL_t)k);
  else
    dec_values_to_chars((u8_t*)&text[0], (upL_t)k);
  print_digit_range(s - 1, text.c_str(), k);
  return true;
}

bool viewer_decompress(DigitReader& reader) {
  Console::println("\n\nWrite to Text File.\n");
  Console::println();
  const u64_t T = viewer_digit_limit(reader);
  const u64_t s = Console::read_int_range("Starting Digit: ", 1, T, 'T');
  Console::println();
  u64_t n = Console::read_int_range("Digits to Write: ", 1, rest_from(T, s), 'T');
  Console::println();
  if (!reader.check_range(s - 1, s - 1 + n)) {
    Console::print(NOT_ACCESSIBLE);
    return false;
  }
  const u64_t total = reader.get_digits();
  if (total != 0) n = std::min(n, total - (s - 1));
  reader.set_raw_mode(false);

  Console::println("Enter the path of the destination file:");
  const std::string path = viewer_text_path(Console::read_line('T'));
  TextWriter writer(path, s == 1 ? reader.get_first_digits(100) : std::string(), false, reader.get_radix());
  stream_digits(reader, s - 1, n, writer, path);
  return true;
}

bool viewer_compress(DigitReader& reader) {
  Console::println("\n\nWrite to Compressed File.\n");
  Console::println();
  const u64_t T = viewer_digit_limit(reader);
  // Fewer digits than the smallest count the prompt takes would leave it
  // asking for ever.
  if (T < MIN_COMPRESS) {
    print_error("This file holds fewer than 1,000,000 digits: too few to compress.");
    return false;
  }
  const u64_t n = Console::read_int_range("Digits to Write: ", MIN_COMPRESS, T, 'T');
  Console::println();
  if (!reader.check_range(0, n)) {
    Console::print(NOT_ACCESSIBLE);
    return false;
  }
  reader.set_raw_mode(true);

  u64_t per_file;
  for (;;) {
    per_file = Console::read_count_range("Digits per file (0 for single file): ", 0, n, 'T');
    Console::println();
    if (per_file == 0 || per_file >= MIN_COMPRESS) break;
    print_error("Must be at least 1,000,000.\n");
  }
  if (per_file == 0) per_file = KQD_ONE_FILE;

  Console::println("Enter a name for the digits:");
  const std::string name = Console::prompt_line("Name", 'T');
  const std::string folder = read_folder();
  if (!destination_exists(folder)) return false;
  KQDWriter writer(folder, name, reader.get_first_digits(64), per_file, 0, reader.get_radix(), STREAM_BYTES);
  stream_digits(reader, 0, n, writer, writer.folder());
  return true;
}

bool viewer_recompress(KQDReader& reader) {
  Console::println("\n\nRecompress to Partial Compressed File.\n");
  Console::println();
  reader.set_raw_mode(true);
  u64_t d;
  for (;;) {
    d = Console::read_int_range("Digits per file: ", 0, viewer_digit_limit(reader), 'T');
    Console::println();
    // Smaller files would be refused by every reader, and files of no digits
    // would hold nothing.
    if (d >= KQD_MIN_BLOCKSIZE) break;
    print_error("Must be at least 100.\n");
  }
  const u64_t a = Console::read_int_range("Start ID: ", 0, ~(u64_t)0, 'T');
  const u64_t b = Console::read_int_range("End   ID: ", a, ~(u64_t)0, 'T');

  // The new files a .. b hold d digits each: digits d*a up to d*(b+1), within
  // the set. The products are checked: one past 2^64 - 1 lies past any set.
  const u64_t never = ~(u64_t)0;
  const u64_t first = a > never / d ? never : d * a;
  u64_t end = (b == never || b + 1 > never / d) ? never : (b + 1) * d;
  // A set opened through one of its earlier files learns its total from its
  // last file, which may lie in the range: the range ends at the total either
  // way.
  if (first < end) reader.learn_total(first, end);
  const u64_t T = viewer_digit_limit(reader);
  end = std::min(end, T);
  if (first >= end) {
    print_error("\nNo Digits to Recompress.");
    return false;
  }
  if (!reader.check_range(first, end)) {
    Console::print(NOT_ACCESSIBLE);
    return false;
  }
  const u64_t total = reader.get_digits();
  if (total != 0) end = std::min(end, total);

  std::string folder = read_folder();
  if (!destination_exists(folder)) return false;
  std::string stem = reader.name();
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '-')) stem.pop_back();

  // The new files take the names of the set's own files (stem - id.kqd):
  // written into a folder the set is read from, they would replace the
  // digits being read.
  std::string landing = folder;
  if (!landing.empty() && landing.back() != '/' && landing.back() != '\\') landing.push_back('/');
  if (d != KQD_ONE_FILE) landing += stem + "/";
  for (const std::string& source : reader.search_paths()) {
    if (same_folder(landing, source)) {
      print_error("The destination holds the files being recompressed: \"" + (landing.empty() ? "." : landing) +
                  "\"\nChoose another destination.");
      return false;
    }
  }
  KQDWriter writer(folder, stem, reader.get_first_digits(64), d, a, reader.get_radix(), STREAM_BYTES);
  stream_digits(reader, first, end - first, writer, writer.folder());
  return true;
}

}  // namespace kzp
