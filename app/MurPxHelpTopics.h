// The 25 topics of "Help Topics", in tree order, with their texts (lines
// separated by CR LF as the texts have always been kept).
#pragma once

#include <vector>

struct HelpTopic {
  const char* title;
  const char* text;
};

/// The topics under the root item "Commands". Static data; any thread.
const std::vector<HelpTopic>& HelpTopics();
