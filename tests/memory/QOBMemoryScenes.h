// The scenes of the out-of-memory tests, made as large as a test needs.
#pragma once

#include <string>

/// A components set, `Set`, of `iCount` components.
inline std::string FlatScene(int iCount) {
  // One pass builds two texts: the set's list of names and the objects they name. For a count of 2
  // they are "C1", "C2" and one definition for each.
  std::string components, objects;
  for (int i = 1; i <= iCount; ++i) {
    components += (i > 1 ? ", \"C" : "\"C") + std::to_string(i) + "\"";
    // The leading comma is unconditional because Set always comes before these entries; a count of
    // 0 still gives valid JSON with an empty list.
    objects += ", \"C" + std::to_string(i) + "\": {\"interfaces\": [\"QOBIPLMComponent\"]}";
  }
  return R"({"objects": {"Set": {"interfaces": ["QOBIPLMComponentsSet"], "components": [)" + components + "]}" +
         objects + "}}";
}

/// A chain of `iCount` occurrences, `L1` first.
inline std::string ChainScene(int iCount) {
  std::string objects;
  for (int i = 1; i <= iCount; ++i) {
    // The raw string begins with the quote that closes the name.
    objects += (i > 1 ? ", \"L" : "\"L") + std::to_string(i) +
               R"(": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"])";
    // The last link gets no child, since L(iCount + 1) would name an object that is not defined.
    // With a count of 3, L1 leads to L2 and L2 to L3, which ends the chain.
    if (i < iCount) objects += R"(, "childOccurrences": ["L)" + std::to_string(i + 1) + "\"]";
    objects += "}";
  }
  return R"({"objects": {)" + objects + "}}";
}

/// A STEP file (AP214) of an assembly, `Top`, that uses `iCount` parts, each
/// with a shape of its own: a polyline of four points.
inline std::string StepAssembly(int iCount) {
  std::string data;
  int next = 0;
  // Numbers a statement, appends it and returns its reference, so a statement can only refer to
  // ones added before it. The order of the calls therefore fixes the numbering.
  const auto add = [&](const std::string& iStatement) {
    data += "#" + std::to_string(++next) + "=" + iStatement + ";\n";
    return "#" + std::to_string(next);
  };
  const std::string application = add("APPLICATION_CONTEXT('automotive design')");
  add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + application + ")");
  const std::string productContext = add("PRODUCT_CONTEXT(''," + application + ",'mechanical')");
  const std::string definitionContext = add("PRODUCT_DEFINITION_CONTEXT('part definition'," + application + ",'design')");
  // Lengths are in millimetres, so the coordinates and the uncertainty below are too.
  const std::string length = add("(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.))");
  const std::string angle = add("(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.))");
  const std::string solidAngle = add("(NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT())");
  const std::string uncertainty =
      add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + length + ",'distance_accuracy_value','')");
  const std::string geometry = add("(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" +
                                   uncertainty + ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" + length + "," + angle + "," +
                                   solidAngle + ")) REPRESENTATION_CONTEXT('',''))");
  // Adds three linked statements and returns the last, the definition, which shapes and assembly
  // usages refer to.
  const auto product = [&](const std::string& iName) {
    const std::string made = add("PRODUCT('" + iName + "','" + iName + "','',(" + productContext + "))");
    const std::string formation = add("PRODUCT_DEFINITION_FORMATION('',''," + made + ")");
    return add("PRODUCT_DEFINITION('design',''," + formation + "," + definitionContext + ")");
  };
  const std::string top = product("Top");
  // Twelve statements come before the loop and each pass adds twelve more: part 1 takes #13 to
  // #24, and two parts end at #36.
  for (int i = 1; i <= iCount; ++i) {
    const std::string part = product("P" + std::to_string(i));
    std::string points;
    for (int k = 0; k < 4; ++k)
      points += (k ? "," : "") + add("CARTESIAN_POINT('',(" + std::to_string(i) + ".5," + std::to_string(k) + ".25,0.))");
    const std::string polyline = add("POLYLINE('',(" + points + "))");
    const std::string representation = add("SHAPE_REPRESENTATION('',(" + polyline + ")," + geometry + ")");
    const std::string shape = add("PRODUCT_DEFINITION_SHAPE('',''," + part + ")");
    add("SHAPE_DEFINITION_REPRESENTATION(" + shape + "," + representation + ")");
    // The assembly comes before the part it uses; swapped, the part would contain Top.
    add("NEXT_ASSEMBLY_USAGE_OCCURRENCE('U" + std::to_string(i) + "','U" + std::to_string(i) + "',''," + top + "," +
        part + ",$)");
  }
  // The time stamp is constant, so equal counts give identical text.
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('assembly.stp','2024-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
         data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

/// Whether this build runs under a sanitizer, whose allocator reserves
/// large address spaces and serves the heap itself.
constexpr bool QOBSanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Asked in a nested condition because a preprocessor without __has_feature could not parse the
  // call, even behind a defined test.
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
