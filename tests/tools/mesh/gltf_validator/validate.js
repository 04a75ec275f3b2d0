// Runs Khronos' glTF validator (the npm package gltf-validator) on one
// .gltf or .glb file and prints its report's counts as one line of JSON:
// {"errors": N, "warnings": N, "messages": [...]} with the errors and
// warnings themselves. Exit status 0 when the file could be validated at
// all, 1 otherwise. Run as: node validate.js NODE_MODULES FILE
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.join(process.argv[2], 'gltf-validator'));

const kErrorSeverity = 0;
const kWarningSeverity = 1;

const file = process.argv[3];
validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    // Everything the file needs is inside it: any other resource is missing.
    externalResourceFunction: (uri) => Promise.reject(new Error('outside resource ' + uri)),
  })
  .then((report) => {
    const messages = report.issues.messages
      .filter((m) => m.severity === kErrorSeverity || m.severity === kWarningSeverity)
      .map((m) => m.code + ' at ' + m.pointer + ': ' + m.message);
    console.log(JSON.stringify({
      errors: report.issues.numErrors,
      warnings: report.issues.numWarnings,
      messages: messages,
    }));
  })
  .catch((e) => {
    console.error(file + ': ' + e);
    process.exit(1);
  });
