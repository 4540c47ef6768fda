#include "fbxfixture.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <string>

namespace FbxFixture {

void SceneDeleter::operator()(aiScene *scene) const
{
    delete scene;
}

ScenePtr buildScene(const Shape &shape)
{
    ScenePtr scene(new aiScene());
    scene->mRootNode = new aiNode("Root");

    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial *[1];
    auto *material = new aiMaterial();
    aiString materialName("Body");
    material->AddProperty(&materialName, AI_MATKEY_NAME);
    aiColor3D grey(0.6f, 0.6f, 0.6f);
    material->AddProperty(&grey, 1, AI_MATKEY_COLOR_DIFFUSE);
    if (shape.texturedMaterial) {
        aiString file("body_diffuse.png");
        material->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    scene->mMaterials[0] = material;

    scene->mNumMeshes = unsigned(shape.meshes);
    scene->mMeshes = new aiMesh *[shape.meshes];
    scene->mRootNode->mNumChildren = unsigned(shape.meshes);
    scene->mRootNode->mChildren = new aiNode *[shape.meshes];
    for (int m = 0; m < shape.meshes; ++m) {
        auto *mesh = new aiMesh();
        mesh->mName = aiString("Part" + std::to_string(m));
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mMaterialIndex = 0;
        const unsigned triangles = unsigned(shape.trianglesPerMesh);
        mesh->mNumVertices = triangles * 3;
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        mesh->mNumFaces = triangles;
        mesh->mFaces = new aiFace[triangles];
        for (unsigned t = 0; t < triangles; ++t) {
            const float x = float(t % 100), y = float(t / 100), z = float(m);
            mesh->mVertices[t * 3 + 0] = aiVector3D(x, y, z);
            mesh->mVertices[t * 3 + 1] = aiVector3D(x + 1, y, z);
            mesh->mVertices[t * 3 + 2] = aiVector3D(x, y + 1, z);
            mesh->mFaces[t].mNumIndices = 3;
            mesh->mFaces[t].mIndices = new unsigned[3]{ t * 3, t * 3 + 1, t * 3 + 2 };
        }
        scene->mMeshes[m] = mesh;

        auto *node = new aiNode("Part" + std::to_string(m));
        node->mParent = scene->mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{ unsigned(m) };
        scene->mRootNode->mChildren[m] = node;
    }

    if (shape.withCamera) {
        scene->mNumCameras = 1;
        scene->mCameras = new aiCamera *[1];
        scene->mCameras[0] = new aiCamera();
        scene->mCameras[0]->mName = aiString("Part0");
    }
    return scene;
}

QByteArray exportFbx(const aiScene *scene)
{
    Assimp::Exporter exporter;
    const aiExportDataBlob *blob = exporter.ExportToBlob(scene, "fbx");
    if (blob == nullptr)
        return {};
    return QByteArray(static_cast<const char *>(blob->data), qsizetype(blob->size));
}

QByteArray makeFbx(const Shape &shape)
{
    const ScenePtr scene = buildScene(shape);
    return exportFbx(scene.get());
}

} // namespace FbxFixture
