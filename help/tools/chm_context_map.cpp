// Gives a help file compiled by chmcmd a context map that names topics inside
// the file, and makes the file the same bytes wherever and whenever it is built.
//
// chmcmd writes each [ALIAS] topic of the context map with the full path of the
// folder it ran in, which no reader can resolve, and stamps the build time into
// the file. So the project goes to chmcmd without [ALIAS] and [MAP]
// (`strip`), and `add` then writes "#IVB" and "#STRINGS" from those sections
// as plain objects at the end of the file, which is uncompressed storage that
// every reader reads as well as the compressed one, and clears the time stamps.
//
//   chm_context_map strip PROJECT.hhp OUT.hhp
//   chm_context_map add PROJECT.hhp IN.chm OUT.chm
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// Every error the tool reports; main prints its message and exits with 1.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

Bytes readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw Failure("cannot read " + name);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &name, const Bytes &bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing also reports a failed open or an earlier failed write, as the stream's state keeps
    // the failure.
    if (!out.flush())
        throw Failure("cannot write " + name);
}

// Splits on LF and drops one trailing CR, so CRLF and LF projects read the same; a last line
// without LF still counts.
std::vector<std::string> lines(const Bytes &bytes)
{
    std::vector<std::string> result;
    std::string line;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

std::string trim(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string folderOf(const std::string &path)
{
    // Keeps the trailing slash so a file name can be appended directly; only '/' separates, and a
    // bare name gives an empty folder.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isSection(const std::string &line) { return !line.empty() && line.front() == '['; }
bool isMapSection(const std::string &line)
{
    const std::string name = lower(trim(line));
    return name == "[alias]" || name == "[map]";
}

// --- the project's context map --------------------------------------------

// "#define NAME 3501" lines of a header named by [MAP]'s #include, or in [MAP] itself.
void readDefines(const std::vector<std::string> &text, std::map<std::string, uint32_t> *ids, const std::string &folder,
                 int depth)
{
    // For "#define NAME VALUE", VALUE is parsed with base 0, so 3501 and 0xDAD both work; a later
    // define of a name wins, and a non-numeric value makes stoul throw.
    for (const std::string &raw : text) {
        const std::string line = trim(raw);
        std::istringstream words(line);
        std::string word, name, value;
        words >> word;
        // Included headers are found relative to the project's folder, not the including file's;
        // includes more than four levels deep are ignored, which also ends an include cycle.
        if (word == "#include" && depth < 4) {
            std::string file = trim(line.substr(word.size()));
            // Drops the first and last characters, whatever the last one is.
            if (file.size() >= 2 && (file.front() == '"' || file.front() == '<'))
                file = file.substr(1, file.size() - 2);
            readDefines(lines(readFile(folder + file)), ids, folder, depth + 1);
        } else if (word == "#define" && words >> name >> value) {
            (*ids)[name] = uint32_t(std::stoul(value, nullptr, 0));
        }
    }
}

// Context id -> topic, as the project's [ALIAS] and [MAP] sections give them.
std::map<uint32_t, std::string> contextMap(const std::string &project)
{
    const std::vector<std::string> text = lines(readFile(project));
    std::map<std::string, std::string> aliases;
    std::vector<std::string> mapLines;
    std::string section;
    for (const std::string &line : text) {
        if (isSection(line)) {
            // Section names compare case-blind; lines before any section are ignored.
            section = lower(trim(line));
            continue;
        }
        if (section == "[alias]") {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string topic = trim(line.substr(eq + 1));
            // "\html\a.htm" becomes "html/a.htm", the form that add later looks up with one
            // leading slash added.
            std::replace(topic.begin(), topic.end(), '\\', '/');
            while (!topic.empty() && topic.front() == '/')
                topic.erase(0, 1);
            aliases[trim(line.substr(0, eq))] = topic;
        } else if (section == "[map]") {
            // [MAP] lines are kept and read after the loop, so [MAP] may come before or after
            // [ALIAS].
            mapLines.push_back(line);
        }
    }
    std::map<std::string, uint32_t> ids;
    readDefines(mapLines, &ids, folderOf(project), 0);

    std::map<uint32_t, std::string> map;
    // Every alias needs an id; when two aliases share an id, the one later in name order wins, as
    // aliases is sorted by name.
    for (const auto &[name, topic] : aliases) {
        const auto id = ids.find(name);
        if (id == ids.end())
            throw Failure("the alias " + name + " has no context id in [MAP]");
        map[id->second] = topic;
    }
    return map;
}

// --- the compiled file -------------------------------------------------------

uint32_t get32(const Bytes &b, size_t at)
{
    // Every header read goes through here, so a truncated file fails with a message instead of
    // reading past its end.
    if (at + 4 > b.size())
        throw Failure("the file ends inside its header");
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint64_t get64(const Bytes &b, size_t at) { return get32(b, at) | uint64_t(get32(b, at + 4)) << 32; }
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void put64(Bytes &b, size_t at, uint64_t v)
{
    put32(b, at, uint32_t(v));
    put32(b, at + 4, uint32_t(v >> 32));
}
void append32(Bytes &b, uint32_t v)
{
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

// The directory's numbers: 7 bits a byte, most significant first.
uint64_t getEncInt(const Bytes &b, size_t *at, size_t end)
{
    uint64_t value = 0;
    // At most 9 bytes are read; a number still continuing after them, or running into end, throws.
    for (int n = 0; n < 9; ++n) {
        if (*at >= end)
            break;
        const uint8_t byte = b[(*at)++];
        // Each byte adds its low 7 bits and a clear top bit ends the number: 0x82 0x01 gives 2 *
        // 128 + 1 = 257.
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            return value;
    }
    throw Failure("a directory entry is cut short");
}
void appendEncInt(Bytes &b, uint64_t value)
{
    // Ten 7-bit groups hold any 64-bit value; they are collected from the low end, then written
    // high first with the top bit set on all but the last, so 257 becomes 0x82 0x01 and 0 one byte
    // 0x00.
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7f);
        value >>= 7;
    } while (value);
    while (n-- > 0)
        b.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

// Offset is counted from the start of the entry's section.
struct Entry
{
    std::string Name;
    uint64_t Section = 0, Offset = 0, Length = 0;
};

// Entries start this many bytes into a chunk, after the header that listingChunk writes.
constexpr size_t kChunkHeader = 0x14;

// One listing chunk ("PMGL"): its entries, then free space, then the quick
// reference to every (1 + 2^density)-th entry and the number of entries,
// written backwards from the chunk's end.
Bytes listingChunk(const std::vector<Entry> &entries, size_t chunkSize, uint32_t density)
{
    Bytes body;
    std::vector<uint16_t> quickRef;
    // With density 2, every is 5, so entries 4, 9, 14 and so on (from zero) get a reference, each
    // an offset from the start of the entry area.
    const size_t every = 1 + (size_t(1) << density);
    for (size_t i = 0; i < entries.size(); ++i) {
        if ((i + 1) % every == 0)
            quickRef.push_back(uint16_t(body.size()));
        appendEncInt(body, entries[i].Name.size());
        body.insert(body.end(), entries[i].Name.begin(), entries[i].Name.end());
        appendEncInt(body, entries[i].Section);
        appendEncInt(body, entries[i].Offset);
        appendEncInt(body, entries[i].Length);
    }
    // Header, entries, count and references must all fit the one chunk; the tool throws rather
    // than start a second chunk.
    if (kChunkHeader + body.size() + 2 * (quickRef.size() + 1) > chunkSize)
        throw Failure("the directory no longer fits one chunk");
    Bytes chunk(chunkSize, 0);
    std::memcpy(chunk.data(), "PMGL", 4);
    // Chunk size minus header minus entries: readLayout finds the entries' end as the chunk's end
    // minus this number.
    put32(chunk, 4, uint32_t(chunkSize - kChunkHeader - body.size()));
    put32(chunk, 12, 0xffffffff);  // no previous chunk
    put32(chunk, 16, 0xffffffff);  // no next chunk
    std::copy(body.begin(), body.end(), chunk.begin() + kChunkHeader);
    // The count takes the last two bytes, little-endian, and each reference is written just before
    // the previous one, the first nearest the end.
    size_t at = chunkSize - 2;
    chunk[at] = uint8_t(entries.size());
    chunk[at + 1] = uint8_t(entries.size() >> 8);
    for (uint16_t offset : quickRef) {
        at -= 2;
        chunk[at] = uint8_t(offset);
        chunk[at + 1] = uint8_t(offset >> 8);
    }
    return chunk;
}

struct Layout
{
    size_t FileSizeAt = 0;  // where header section 0 keeps the file's size
    // The offset and size of the single listing chunk, and its quick reference density.
    size_t ChunkAt = 0, ChunkSize = 0;
    uint32_t Density = 0;
    uint64_t ContentAt = 0;  // section 0 starts here
    std::vector<Entry> Entries;
};

Layout readLayout(const Bytes &file)
{
    // The header fields read below all lie within the first 0x60 bytes checked here.
    if (file.size() < 0x60 || std::memcmp(file.data(), "ITSF", 4) != 0 || get32(file, 4) != 3)
        throw Failure("not a help file of version 3");
    Layout layout;
    // The file size sits 8 bytes into header section 0; a file not ending where it says is
    // refused.
    layout.FileSizeAt = size_t(get64(file, 0x38)) + 8;
    const uint64_t directoryAt = get64(file, 0x48);
    layout.ContentAt = get64(file, 0x58);
    if (layout.FileSizeAt + 8 > file.size() || get64(file, layout.FileSizeAt) != file.size())
        throw Failure("the file's size does not match its header");
    if (directoryAt + 0x54 > file.size() || std::memcmp(file.data() + directoryAt, "ITSP", 4) != 0)
        throw Failure("no directory header");
    layout.ChunkSize = get32(file, directoryAt + 0x10);
    layout.Density = get32(file, directoryAt + 0x14);
    const uint32_t depth = get32(file, directoryAt + 0x18);
    const uint32_t chunks = get32(file, directoryAt + 0x2c);
    const size_t headerLength = get32(file, directoryAt + 8);
    // Only a one-level, one-chunk directory is handled, so the whole listing is one PMGL chunk
    // rewritten in place.
    if (depth != 1 || chunks != 1)
        throw Failure("the directory spans more than one chunk");
    // The upper limit keeps every offset inside the chunk below 0x10000, so the two-byte
    // references of listingChunk cannot overflow.
    if (layout.Density > 8 || layout.ChunkSize < 0x100 || layout.ChunkSize > 0x10000)
        throw Failure("an unusual directory layout");
    layout.ChunkAt = directoryAt + headerLength;
    if (layout.ChunkAt + layout.ChunkSize > file.size() || layout.ContentAt > file.size()
        || std::memcmp(file.data() + layout.ChunkAt, "PMGL", 4) != 0)
        throw Failure("no directory listing");
    const size_t end = layout.ChunkAt + layout.ChunkSize - get32(file, layout.ChunkAt + 4);
    for (size_t at = layout.ChunkAt + kChunkHeader; at < end;) {
        Entry entry;
        const uint64_t length = getEncInt(file, &at, end);
        // Checked before assign, so a name running past the entries throws instead of reading
        // beyond them.
        if (length > end - at)
            throw Failure("a directory entry is cut short");
        entry.Name.assign(reinterpret_cast<const char *>(file.data() + at), size_t(length));
        at += size_t(length);
        entry.Section = getEncInt(file, &at, end);
        entry.Offset = getEncInt(file, &at, end);
        entry.Length = getEncInt(file, &at, end);
        layout.Entries.push_back(entry);
    }
    // The chunk is rewritten whole: it must come out as it went in.
    const Bytes again = listingChunk(layout.Entries, layout.ChunkSize, layout.Density);
    // Rebuilding the read entries and comparing byte for byte shows that listingChunk reproduces
    // this chunk exactly, so writing it back later changes nothing but what was added.
    if (!std::equal(again.begin(), again.end(), file.begin() + long(layout.ChunkAt)))
        throw Failure("the directory is laid out in a way this tool does not know");
    return layout;
}

const Entry *find(const std::vector<Entry> &entries, const std::string &name)
{
    // Case-blind, like the listing's order; the first match wins.
    for (const Entry &entry : entries)
        if (lower(entry.Name) == lower(name))
            return &entry;
    return nullptr;
}

// Puts an object into section 0 at the end of the file, in place of any entry
// of that name, keeping the listing in its case-blind order.
void addObject(Bytes &file, Layout &layout, const std::string &name, const Bytes &data)
{
    // Data appended at the file's end lies at file size minus ContentAt within section 0.
    Entry entry{name, 0, file.size() - layout.ContentAt, data.size()};
    file.insert(file.end(), data.begin(), data.end());
    auto &entries = layout.Entries;
    // An old entry of that name, in any case, is dropped first, so running add again leaves one
    // entry per name; the old bytes stay where they were.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry &e) { return lower(e.Name) == lower(name); }),
                  entries.end());
    // Goes before the first name that sorts after it case-blind, or at the end when none does.
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry &e) { return lower(e.Name) > lower(name); });
    entries.insert(at, entry);
}

// The build time that chmcmd stamps into the header and into "#SYSTEM".
void clearTimeStamps(Bytes &file, const Layout &layout)
{
    put32(file, 0x10, 0);
    const Entry *system = find(layout.Entries, "/#SYSTEM");
    // Only an entry in section 0 is edited in place; otherwise the tool throws.
    if (!system || system->Section != 0)
        throw Failure("no uncompressed #SYSTEM");
    const size_t begin = size_t(layout.ContentAt + system->Offset);
    const size_t end = begin + size_t(system->Length);
    if (end > file.size())
        throw Failure("#SYSTEM lies outside the file");
    // After the first 4 bytes come records of a 2-byte code and a 2-byte length, little-endian,
    // then the data; records of code 10 are zeroed, and one overrunning the object ends the walk
    // without error.
    for (size_t at = begin + 4; at + 4 <= end;) {
        const unsigned code = file[at] | file[at + 1] << 8;
        const size_t length = file[at + 2] | file[at + 3] << 8;
        at += 4;
        if (at + length > end)
            break;
        if (code == 10)
            std::fill(file.begin() + long(at), file.begin() + long(at + length), 0);
        at += length;
    }
}

void add(const std::string &project, const std::string &in, const std::string &out)
{
    const std::map<uint32_t, std::string> map = contextMap(project);
    Bytes file = readFile(in);
    Layout layout = readLayout(file);

    Bytes strings(1, 0);  // offset 0 is the empty string
    Bytes ivb;
    // A byte count of the pairs that follow, 8 bytes per id, then each id with its offset into
    // #STRINGS; two ids give 16.
    append32(ivb, uint32_t(map.size() * 8));
    // Ids come in ascending order; each topic must exist with data in the file, found case-blind
    // under a leading slash.
    for (const auto &[id, topic] : map) {
        const Entry *object = find(layout.Entries, "/" + topic);
        if (!object || object->Length == 0)
            throw Failure("the context map names " + topic + ", which the help file does not hold");
        append32(ivb, id);
        append32(ivb, uint32_t(strings.size()));
        // Each topic is NUL-terminated: topics "a.htm" and "b.htm" get offsets 1 and 7.
        strings.insert(strings.end(), topic.begin(), topic.end());
        strings.push_back(0);
    }
    clearTimeStamps(file, layout);
    addObject(file, layout, "/#IVB", ivb);
    addObject(file, layout, "/#STRINGS", strings);
    // The listing is rebuilt from the edited entries over the old chunk; listingChunk throws if
    // the new entries no longer fit.
    const Bytes chunk = listingChunk(layout.Entries, layout.ChunkSize, layout.Density);
    std::copy(chunk.begin(), chunk.end(), file.begin() + long(layout.ChunkAt));
    // The header's file size is set last, after all appending.
    put64(file, layout.FileSizeAt, file.size());
    writeFile(out, file);
}

void strip(const std::string &project, const std::string &out)
{
    std::string text;
    bool skipping = false;
    for (const std::string &line : lines(readFile(project))) {
        // A section header starts skipping for [ALIAS] or [MAP] and stops it for any other, so
        // those sections go with their header lines; every kept line is written back with LF.
        if (isSection(line))
            skipping = isMapSection(line);
        if (!skipping)
            text += line + "\n";
    }
    writeFile(out, Bytes(text.begin(), text.end()));
}
}

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // strip takes exactly two paths and add three; anything else prints usage and exits with
        // 2.
        if (args.size() == 3 && args[0] == "strip")
            strip(args[1], args[2]);
        else if (args.size() == 4 && args[0] == "add")
            add(args[1], args[2], args[3]);
        else {
            std::fprintf(stderr, "usage: chm_context_map strip PROJECT.hhp OUT.hhp\n"
                                 "       chm_context_map add PROJECT.hhp IN.chm OUT.chm\n");
            return 2;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "chm_context_map: %s\n", error.what());
        return 1;
    }
    return 0;
}
