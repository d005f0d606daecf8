#include "catalog/SqlDataContainer.h"

CSqlDataContainer::CSqlDataContainer()
    : m_pObjectList(new CSqlList<CSqlObject>), m_pUserTypeList(new CSqlList<CSqlUserType>) {}

CSqlDataContainer::~CSqlDataContainer() {
    delete m_pObjectList;  // every table removes its record store file
    m_pObjectList = nullptr;
    delete m_pUserTypeList;
    m_pUserTypeList = nullptr;
}
