#include "print_prom.h"

#include "report_text.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tessaly_parser
{
using report_text::children;
using report_text::node_Name;
using report_text::node_Text;

namespace
{
bool has_Digit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_Scalar(jsonNodeType type)
{
    return type == JSON_TYPE_STRING || type == JSON_TYPE_NUMBER || type == JSON_TYPE_BOOL;
}

// The value of a metric by the node's type: strings that are no number
// become NaN with the text as the label "value"; numbers as the tree keeps
// them (NaN with the label when the text is no plain number); booleans 1 or 0.
void set_Value(promMetric &metric, jsonTreeNode *node)
{
    const std::string text = node_Text(node);
    switch (json_Node_Type(node))
    {
    case JSON_TYPE_BOOL: metric.value = text == "true" ? "1" : "0"; return;
    case JSON_TYPE_NUMBER:
        if (report_text::is_Decimal_Number(text))
        {
            metric.value = text;
            return;
        }
        break;
    default: {
        const std::string trimmed = CPrintProm::trim_String(text, " ");
        if (CPrintProm::is_Number(trimmed))
        {
            metric.value = trimmed;
            return;
        }
        metric.labels.emplace("value", trimmed);
        metric.value = "NaN";
        return;
    }
    }
    metric.labels.emplace("value", text);
    metric.value = "NaN";
}

std::vector<std::string> split_Words(std::string_view text)
{
    std::vector<std::string> words;
    std::istringstream stream{std::string(text)};
    for (std::string word; stream >> word;)
    {
        words.push_back(word);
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
    bool run = false;
    for (const char c : displayName)
    {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = byte < 0x80 && std::isalnum(byte) != 0;
        if (keep)
        {
            name += c;
        }
        else if (!run)
        {
            name += '_';
        }
        run = !keep;
    }
    return "bellacrin_" + trim_String(name, "_");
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
        if (type == JSON_TYPE_STRING && node_Name(child) == "Serial Number")
        {
            m_serialNumber = node_Text(child);
            return;
        }
        if (type == JSON_TYPE_OBJECT)
        {
            find_Serial_Number(child);
        }
    }
}

void CPrintProm::add_Scalar(jsonTreeNode *child, const std::string &device, const char *parent)
{
    promMetric metric;
    metric.name = trim_String(node_Name(child), " ");
    metric.labels.emplace("device", device);
    if (metric.name.find("Head ") != std::string::npos && has_Digit(metric.name))
    {
        metric = extract_Head_Labels(std::move(metric));
    }
    const std::string_view parentName = parent != nullptr ? parent : "";
    if (parent != nullptr &&
        (parentName.find("Test Zone ") != std::string_view::npos || metric.name.find("Zone ") != std::string::npos) &&
        has_Digit(metric.name))
    {
        metric = extract_Zone_Labels(std::move(metric));
        if (metric.labels.count("zone") == 0)
        {
            const words_t words = split_Words(parentName);
            for (std::size_t i = 0; i + 1 < words.size(); ++i)
            {
                if (words[i] == "Zone" && is_Number(words[i + 1]))
                {
                    metric.labels.emplace("zone", words[i + 1]);
                    break;
                }
            }
        }
    }
    set_Value(metric, child);
    m_metrics.push_back(std::move(metric));
}

void CPrintProm::collect_Metrics(jsonTreeNode *node, const std::string &device, const char *parent)
{
    if (node != nullptr && !report_text::is_Container(node))
    {
        if (is_Scalar(json_Node_Type(node)))
        {
            add_Scalar(node, device, parent);
        }
        return;
    }
    for (jsonTreeNode *child : children(node))
    {
        const jsonNodeType type = json_Node_Type(child);
        const std::string name = node_Name(child);
        if (is_Scalar(type))
        {
            add_Scalar(child, device, parent);
        }
        else if (type == JSON_TYPE_OBJECT)
        {
            collect_Metrics(child, device, name.c_str());
        }
        else if (type == JSON_TYPE_ARRAY)
        {
            std::size_t index = 0;
            for (jsonTreeNode *element : children(child))
            {
                const std::size_t before = m_metrics.size();
                const jsonNodeType elementType = json_Node_Type(element);
                if (is_Scalar(elementType))
                {
                    promMetric metric;
                    metric.name = trim_String(name, " ");
                    metric.labels.emplace("device", device);
                    set_Value(metric, element);
                    m_metrics.push_back(std::move(metric));
                }
                else if (report_text::is_Container(element))
                {
                    // Members of an element are named after the element's first member.
                    const children members(element);
                    const std::string first = members.empty() ? std::string() : node_Name(*members.begin());
                    collect_Metrics(element, device, first.c_str());
                }
                for (std::size_t i = before; i < m_metrics.size(); ++i)
                {
                    m_metrics[i].labels.emplace("index", std::to_string(index));
                }
                ++index;
            }
        }
    }
}

std::string CPrintProm::get_Metrics_Text()
{
    std::string text;
    for (const promMetric &metric : m_metrics)
    {
        text += make_Metric_Name(metric.name);
        if (!metric.labels.empty())
        {
            text += '{';
            bool first = true;
            for (const auto &[label, value] : metric.labels)
            {
                if (!first)
                {
                    text += ',';
                }
                first = false;
                text += label;
                text += "=\"";
                text += report_text::metrics_Label_Value(value);
                text += '"';
            }
            text += '}';
        }
        text += ' ';
        text += metric.value;
        text += '\n';
    }
    m_metrics.clear();
    return text;
}
} // namespace tessaly_parser
