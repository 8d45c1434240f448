#include "print_prom.h"

#include "report_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>

namespace tessaly_parser
{
using report_text::children;

namespace
{
using report_text::libraryText;

constexpr std::string_view METRIC_PREFIX = "bellacrin_";

bool has_Digit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_Space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The words of a text, split at white space.
std::vector<std::string> split_Words(std::string_view text)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < text.size();)
    {
        if (is_Space(text[i]))
        {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_Space(text[i]))
        {
            ++i;
        }
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string join_Words(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
    {
        if (!text.empty())
        {
            text += ' ';
        }
        text += word;
    }
    return text;
}

using words_t = std::vector<std::string>;

// Position of the first word satisfying the test, or the end.
template <typename Test> std::size_t find_Word(const words_t &words, Test test)
{
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        if (test(i))
        {
            return i;
        }
    }
    return words.size();
}

bool followed_By(const words_t &words, std::size_t i, std::string_view word)
{
    return i + 1 < words.size() && words[i + 1] == word;
}

bool follows(const words_t &words, std::size_t i, std::string_view word)
{
    return i > 0 && words[i - 1] == word;
}

bool number_After(const words_t &words, std::size_t i)
{
    return i + 1 < words.size() && CPrintProm::is_Number(words[i + 1]);
}

std::string_view trimmed(std::string_view text, std::string_view characters)
{
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// "bellacrin_" and the display name with every run of other characters than
// letters and digits made one "_", trimmed of "_".
void append_Metric_Name(std::string &out, std::string_view displayName)
{
    const std::size_t start = out.size() + METRIC_PREFIX.size();
    out.resize(start + displayName.size()); // room for the longest name
    std::copy(METRIC_PREFIX.begin(), METRIC_PREFIX.end(), out.begin() + static_cast<std::ptrdiff_t>(start - METRIC_PREFIX.size()));
    std::size_t end = start;
    bool run = false;
    for (const char c : displayName)
    {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (keep)
        {
            if (run && end > start)
            {
                out[end++] = '_';
            }
            out[end++] = c;
        }
        run = !keep;
    }
    out.resize(end);
}

void append_Label(std::string &out, std::string_view name, std::string_view value)
{
    out += name;
    out += "=\"";
    report_text::append_Metrics_Label_Value(out, value);
    out += '"';
}

// The value of a metric by the node's type: strings that are no number
// become NaN with the text as the label "value"; numbers as the tree keeps
// them (NaN with the label when the text is no plain number); booleans 1 or 0.
struct metricValue
{
    std::string_view value;
    std::optional<std::string_view> label;
};
metricValue value_Of(jsonNodeType type, std::string_view text)
{
    switch (type)
    {
    case JSON_TYPE_BOOL: return {text == "true" ? "1" : "0", std::nullopt};
    case JSON_TYPE_NUMBER:
        if (report_text::is_Decimal_Number(text))
        {
            return {text, std::nullopt};
        }
        return {"NaN", text};
    default: {
        const std::string_view value = trimmed(text, " ");
        if (CPrintProm::is_Number(value))
        {
            return {value, std::nullopt};
        }
        return {"NaN", value};
    }
    }
}

std::size_t hash_Of(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

// One hash of two: the pair mixed through the 64-bit finalizer of
// SplitMix64, so that every bit of either reaches every bit of the result.
std::size_t combine(std::size_t seed, std::size_t value)
{
    uint64_t x = seed ^ (value * 0x9E3779B97F4A7C15ULL);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

// Slots of an open-addressing table: a power of two, at least twice the
// entries.
std::size_t table_Size(std::size_t count)
{
    std::size_t size = 1024;
    while (size < 2 * count)
    {
        size *= 2;
    }
    return size;
}

// Texts by number, each entered once with its hash: tells the first number
// whose text equals a given one. Texts are compared only when their hashes
// agree. The table grows with the distinct texts, not with all texts.
template <typename TextOf> class firstTexts
{
  public:
    explicit firstTexts(TextOf textOf) : m_textOf(textOf), m_slots(table_Size(0)) {}

    // The number of the first text equal to the text of `number` (entering
    // `number` when it is that first).
    std::size_t first_Of(std::size_t number, std::size_t hash)
    {
        entry &e = find(hash, [&](const entry &other) { return m_textOf(other.number) == m_textOf(number); });
        if (e.number != EMPTY)
        {
            return e.number;
        }
        e = {hash, number};
        if (++m_entries * 2 > m_slots.size())
        {
            grow();
        }
        return number;
    }

  private:
    static constexpr std::size_t EMPTY = SIZE_MAX;
    struct entry
    {
        std::size_t hash = 0;
        std::size_t number = EMPTY;
    };

    // The entry of the hash that `same` accepts, or the free slot for it.
    template <typename Same> entry &find(std::size_t hash, Same same)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
        {
            entry &e = m_slots[slot];
            if (e.number == EMPTY || (e.hash == hash && same(e)))
            {
                return e;
            }
        }
    }

    void grow()
    {
        std::vector<entry> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const entry &e : old)
        {
            if (e.number != EMPTY)
            {
                find(e.hash, [](const entry &) { return false; }) = e;
            }
        }
    }

    TextOf m_textOf;
    std::vector<entry> m_slots;
    std::size_t m_entries = 0;
};

// Hashes seen, each within a window of the table that its group picks (the
// lines of one object stay close together in memory). Two texts with one
// hash count as one, which can only make a text look repeated, never let a
// repeat through.
class seenHashes
{
  public:
    explicit seenHashes(std::size_t count) : m_slots(table_Size(count), 0) {}

    // Enters the hash; false when it was there already.
    bool enter(std::size_t group, std::size_t hash)
    {
        constexpr std::size_t WINDOW = 63;
        hash += hash == 0 ? 1 : 0; // 0 marks a free slot
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = (group + (hash & WINDOW)) & mask;; slot = (slot + 1) & mask)
        {
            if (m_slots[slot] == 0)
            {
                m_slots[slot] = hash;
                return true;
            }
            if (m_slots[slot] == hash)
            {
                return false;
            }
        }
    }

  private:
    std::vector<std::size_t> m_slots;
};
} // namespace

// ---- Texts ----------------------------------------------------------------------

std::string CPrintProm::trim_Left(std::string_view text, std::string_view characters)
{
    const std::size_t first = text.find_first_not_of(characters);
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string CPrintProm::trim_Right(std::string_view text, std::string_view characters)
{
    const std::size_t last = text.find_last_not_of(characters);
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string CPrintProm::trim_String(std::string_view text, std::string_view characters)
{
    return trim_Right(trim_Left(text, characters), characters);
}

bool CPrintProm::is_Number(std::string_view text)
{
    bool point = false;
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            digit = true;
        }
        else if (c == '.' && !point && i + 1 < text.size())
        {
            point = true;
        }
        else if ((c == '+' || c == '-') && i == 0)
        {
            continue;
        }
        else
        {
            return false;
        }
    }
    return digit;
}

std::string CPrintProm::make_Metric_Name(std::string_view displayName)
{
    std::string name;
    append_Metric_Name(name, displayName);
    return name;
}

// ---- Labels from display names ----------------------------------------------------

promMetric CPrintProm::extract_Head_Labels(promMetric metric)
{
    static const std::vector<std::string> stopWords{"by", "for", "from"};
    static const std::vector<std::pair<std::string, std::string>> locations{
        {"inner", "inner"}, {"Inner", "inner"}, {"middle", "middle"},
        {"Middle", "middle"}, {"outer", "outer"}, {"Outer", "outer"}};
    words_t words = split_Words(metric.name);
    const auto erase = [&](std::size_t i) {
        if (i < words.size())
        {
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        }
    };
    erase(find_Word(words, [&](std::size_t i) {
        return std::find(stopWords.begin(), stopWords.end(), words[i]) != stopWords.end() &&
               (i + 1 == words.size() || followed_By(words, i, "Head"));
    }));
    erase(find_Word(words, [&](std::size_t i) { return words[i] == "number" && follows(words, i, "Head"); }));
    const std::size_t head = find_Word(words, [&](std::size_t i) { return words[i] == "Head" && number_After(words, i); });
    if (head < words.size())
    {
        metric.labels.emplace("head", words[head + 1]);
        erase(head + 1);
    }
    if (metric.labels.count("head") != 0)
    {
        erase(find_Word(words, [&](std::size_t i) { return words[i] == "Head"; }));
    }
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto location = std::find_if(locations.begin(), locations.end(),
                                           [&](const auto &entry) { return entry.first == words[i]; });
        if (location != locations.end())
        {
            metric.labels.emplace("head_location", location->second);
            erase(i);
            break;
        }
    }
    metric.name = join_Words(words);
    return metric;
}

promMetric CPrintProm::extract_Zone_Labels(promMetric metric)
{
    words_t words = split_Words(metric.name);
    const auto erase = [&](std::size_t i) {
        if (i < words.size())
        {
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        }
    };
    erase(find_Word(words, [&](std::size_t i) {
        return words[i] == "of" && (i + 1 == words.size() || followed_By(words, i, "Zone"));
    }));
    const std::size_t zone = find_Word(words, [&](std::size_t i) { return words[i] == "Zone" && number_After(words, i); });
    if (zone < words.size())
    {
        metric.labels.emplace("zone", words[zone + 1]);
        erase(zone + 1);
    }
    if (metric.labels.count("zone") != 0)
    {
        erase(find_Word(words, [&](std::size_t i) { return words[i] == "Zone" && follows(words, i, "Test"); }));
        erase(find_Word(words, [&](std::size_t i) { return words[i] == "Zone"; }));
    }
    metric.name = join_Words(words);
    return metric;
}

// ---- Walks -----------------------------------------------------------------------

void CPrintProm::find_Serial_Number(jsonTreeNode *node)
{
    for (jsonTreeNode *child : children(node))
    {
        const jsonNodeType type = json_Node_Type(child);
        if (type == JSON_TYPE_STRING && report_text::name_View(child).view() == "Serial Number")
        {
            m_serialNumber = report_text::text_View(child).view();
            return;
        }
        if (type == JSON_TYPE_OBJECT)
        {
            find_Serial_Number(child);
        }
    }
}

// Paths are kept escaped for the label: the separators are ASCII, so the
// escaped parts joined are the escaped whole.
void CPrintProm::append_Path_Part(std::string &path, std::string_view name, int64_t position)
{
    if (position >= 0)
    {
        path += '[';
        path += std::to_string(position);
        path += ']';
        return;
    }
    if (!path.empty())
    {
        path += '/';
    }
    report_text::append_Metrics_Label_Value(path, name);
}

uint32_t CPrintProm::enter_Container(uint32_t container, std::string_view name, int64_t position)
{
    std::string path = m_containers[container].path;
    append_Path_Part(path, name, position);
    const std::size_t hash = hash_Of(path);
    m_containers.push_back({std::move(path), hash});
    return static_cast<uint32_t>(m_containers.size() - 1);
}

// One record: the display name (trimmed; head and zone numbers taken out into
// labels unless it is an array element), the labels in name order and the
// value, kept as text.
void CPrintProm::add_Scalar(jsonTreeNode *node, std::string_view name, int64_t position, const walkPlace &place,
                            bool extract)
{
    std::string_view display = trimmed(name, " ");
    std::string rewritten; // the display name after a label extraction
    std::map<std::string, std::string> extracted;
    if (extract && display.find("Head ") != std::string_view::npos && has_Digit(display))
    {
        promMetric metric = extract_Head_Labels(promMetric{std::string(display), {}, {}});
        rewritten = std::move(metric.name);
        display = rewritten;
        extracted = std::move(metric.labels);
    }
    if (extract && place.parent.has_value() &&
        (place.parent->find("Test Zone ") != std::string_view::npos || display.find("Zone ") != std::string_view::npos) &&
        has_Digit(display))
    {
        promMetric metric = extract_Zone_Labels(promMetric{std::string(display), std::move(extracted), {}});
        rewritten = std::move(metric.name);
        display = rewritten;
        extracted = std::move(metric.labels);
        if (extracted.count("zone") == 0)
        {
            const words_t words = split_Words(*place.parent);
            for (std::size_t i = 0; i + 1 < words.size(); ++i)
            {
                if (words[i] == "Zone" && is_Number(words[i + 1]))
                {
                    extracted.emplace("zone", words[i + 1]);
                    break;
                }
            }
        }
    }
    const libraryText text = report_text::text_View(node);
    const metricValue value = value_Of(json_Node_Type(node), text.view());
    const auto label = [&](const char *labelName) -> const std::string * {
        const auto found = extracted.find(labelName);
        return found == extracted.end() ? nullptr : &found->second;
    };

    collectedMetric metric;
    metric.start = m_collected.size();
    metric.position = position;
    metric.container = place.container;
    append_Metric_Name(m_collected, display);
    // Labels in name order: device, head, head_location, index, (path),
    // value, zone.
    m_collected += "{device=\"";
    m_collected += m_device;
    m_collected += '"';
    for (const char *labelName : {"head", "head_location"})
    {
        if (const std::string *labelValue = label(labelName))
        {
            m_collected += ',';
            append_Label(m_collected, labelName, *labelValue);
        }
    }
    if (place.index.has_value())
    {
        m_collected += ",index=\"";
        m_collected += std::to_string(*place.index);
        m_collected += '"';
    }
    metric.pathSlot = static_cast<uint32_t>(m_collected.size() - metric.start);
    if (value.label.has_value())
    {
        m_collected += ',';
        append_Label(m_collected, "value", *value.label);
    }
    if (const std::string *zone = label("zone"))
    {
        m_collected += ',';
        append_Label(m_collected, "zone", *zone);
    }
    m_collected += '}';
    metric.seriesLength = static_cast<uint32_t>(m_collected.size() - metric.start);
    metric.seriesHash = hash_Of(std::string_view(m_collected).substr(metric.start));
    m_collected += value.value;
    metric.valueLength = static_cast<uint32_t>(value.value.size());
    m_metrics.push_back(metric);
}

void CPrintProm::walk_Array(jsonTreeNode *array, std::string_view name, const walkPlace &place)
{
    int64_t position = 0;
    for (jsonTreeNode *element : children(array))
    {
        const auto index = static_cast<std::size_t>(position);
        if (report_text::is_Scalar(json_Node_Type(element)))
        {
            add_Scalar(element, name, position, {place.parent, index, place.container}, false);
        }
        else if (report_text::is_Container(element))
        {
            // Members of an element are named after the element's first member.
            const children members(element);
            const libraryText first(members.empty() ? nullptr : json_Node_Name(*members.begin()));
            walk(element, {first.view(), index, enter_Container(place.container, {}, position)});
        }
        ++position;
    }
}

// The members (or elements) of a container, each by its kind.
void CPrintProm::walk(jsonTreeNode *node, const walkPlace &place)
{
    const bool array = json_Node_Type(node) == JSON_TYPE_ARRAY;
    int64_t position = 0;
    for (jsonTreeNode *child : children(node))
    {
        const jsonNodeType type = json_Node_Type(child);
        const libraryText name = report_text::name_View(child);
        const int64_t part = array ? position : -1;
        if (report_text::is_Scalar(type))
        {
            add_Scalar(child, name.view(), part, place, true);
        }
        else if (type == JSON_TYPE_OBJECT)
        {
            walk(child, {name.view(), place.index, enter_Container(place.container, name.view(), part)});
        }
        else if (type == JSON_TYPE_ARRAY)
        {
            walk_Array(child, name.view(), {place.parent, place.index, enter_Container(place.container, name.view(), part)});
        }
        ++position;
    }
}

void CPrintProm::collect_Metrics(jsonTreeNode *node, const std::string &device, const char *parent)
{
    m_containers.front().hash = hash_Of(m_containers.front().path); // the root's path hashed like any other
    m_device.clear();
    report_text::append_Metrics_Label_Value(m_device, device);
    walkPlace place;
    if (parent != nullptr)
    {
        place.parent = parent;
    }
    if (node != nullptr && !report_text::is_Container(node))
    {
        if (report_text::is_Scalar(json_Node_Type(node)))
        {
            add_Scalar(node, report_text::name_View(node).view(), -1, place, true);
        }
        return;
    }
    walk(node, place);
}

std::string CPrintProm::get_Metrics_Text()
{
    // Series that more than one value would name.
    std::vector<bool> repeated(m_metrics.size(), false);
    std::size_t repeats = 0;
    std::size_t length = 0;
    {
        const auto series = [this](std::size_t number) {
            const collectedMetric &metric = m_metrics[number];
            return std::string_view(m_collected).substr(metric.start, metric.seriesLength);
        };
        firstTexts seen(series);
        for (std::size_t i = 0; i < m_metrics.size(); ++i)
        {
            const std::size_t first = seen.first_Of(i, m_metrics[i].seriesHash);
            if (first != i)
            {
                repeats += repeated[first] ? 1 : 2;
                repeated[first] = true;
                repeated[i] = true;
            }
            length += m_metrics[i].seriesLength + m_metrics[i].valueLength + 2;
        }
    }

    std::string text;
    text.reserve(length + repeats * 32);
    // Series and path of every line that has a path: a pair seen before gets
    // its copy number.
    seenHashes written(repeats);
    for (std::size_t i = 0; i < m_metrics.size(); ++i)
    {
        const collectedMetric &metric = m_metrics[i];
        const std::string_view own = std::string_view(m_collected).substr(metric.start, metric.seriesLength);
        if (!repeated[i])
        {
            text += own;
        }
        else
        {
            // The path label: the container's path, an element's position,
            // and the copy number when the series and that path were written
            // already. Both are checked as the texts they are written as.
            const containerPath &where = m_containers[metric.container];
            std::string built; // a path other than the container's own
            std::string_view path = where.path;
            std::size_t pathHash = where.hash;
            if (metric.position >= 0)
            {
                built = where.path;
                append_Path_Part(built, {}, metric.position);
                path = built;
                pathHash = hash_Of(built);
            }
            std::string copied;
            for (unsigned copy = 2; !written.enter(pathHash, combine(metric.seriesHash, pathHash)); ++copy)
            {
                copied = std::string(path) + "#" + std::to_string(copy);
                pathHash = hash_Of(copied);
            }
            text += own.substr(0, metric.pathSlot);
            text += ",path=\"";
            text += copied.empty() ? path : std::string_view(copied);
            text += '"';
            text += own.substr(metric.pathSlot);
        }
        text += ' ';
        text.append(m_collected, metric.start + metric.seriesLength, metric.valueLength);
        text += '\n';
    }
    m_metrics.clear();
    m_collected.clear();
    m_containers.assign(1, containerPath{});
    return text;
}
} // namespace tessaly_parser
